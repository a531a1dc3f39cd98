// The engine's FFT plan on any power-of-two length up to 1024 and any
// values, both directions, with the four-step split from any length on (so
// its passes run at lengths far below the ones the transforms give them)
// or where the machine's cache says, against the long-double direct DFT
// (the bound of fuzz_dft.h). The forward result is in the arrays the input
// came in; the backward one's first count values go where its last stage
// writes them: the input's arrays, other split arrays, interleaved pairs or
// a stride of 3, with nothing written beyond them. Both are given a band
// of bins: the backward one is told that they alone hold values, and
// reads no others (NaN there); the forward one forms them, and is checked
// on them alone.
#include <limits>
#include <sstream>

#include "../../src/numeric/fft_plan.h"
#include "fuzz_dft.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo::index_t n = talvo::index_t{1}
                           << in.ConsumeIntegralInRange<int>(0, 10);
  // -1: where the machine's cache says (no split at these lengths).
  const int split_log = in.ConsumeIntegralInRange<int>(-1, 14);
  const talvo::index_t four_step_from =
      split_log < 0 ? talvo::FftPlan::kByCache : talvo::index_t{1} << split_log;
  const bool forward = in.ConsumeBool();
  const int kind = in.ConsumeIntegralInRange<int>(0, 3);
  const talvo::index_t count = in.ConsumeIntegralInRange<talvo::index_t>(1, n);
  // The band: for the backward transform the bins it is told hold values
  // (the rest hold NaN, and the DFT is that of zeros there), for the
  // forward one the bins it is asked for.
  const talvo::index_t first = in.ConsumeIntegralInRange<talvo::index_t>(0, n);
  const talvo::index_t last =
      in.ConsumeIntegralInRange<talvo::index_t>(first - 1, n - 1);
  talvo::FftPlan plan;
  if (!plan.prepare(n, four_step_from))
    talvo_fuzz::fail("the plan could not be made");
  std::vector<double> values = talvo_fuzz::doubles(in, 2 * n);
  // The backward transform takes its spectrum in the plan's order, and the
  // forward one leaves it so.
  // The work arrays hold NaN: the transforms write them before they read.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> re(n), im(n), wre(n, nan), wim(n, nan);
  for (talvo::index_t k = 0; k < n; ++k) {
    const talvo::index_t at = forward ? k : plan.position(k);
    re[at] = values[2 * k], im[at] = values[2 * k + 1];
    if (!forward && (k < first || k > last)) {
      values[2 * k] = values[2 * k + 1] = 0.0;
      re[at] = im[at] = nan;
    }
  }
  const talvo::ComplexView<> data{re.data(), im.data()},
      work{wre.data(), wim.data()};
  constexpr double kUntouched = -7.5;
  std::vector<double> a(3 * n, kUntouched), b(3 * n, kUntouched);
  talvo::ComplexView<> out = data;
  if (kind == 1) out = {a.data(), b.data()};
  if (kind == 2) out = {a.data(), a.data() + 1, 2};
  if (kind == 3) out = {a.data(), b.data(), 3};
  if (forward)
    plan.forward(data, work, talvo::Support{first, last});
  else
    plan.backward(data, work, out, count, talvo::Support{first, last});
  const talvo_fuzz::DftCheck dft(values, forward ? -1 : +1);
  std::ostringstream what;
  what << "FftPlan n=" << n << " four_step_from=" << four_step_from
       << (forward ? " forward" : " backward") << " into " << kind
       << " count=" << count << " band " << first << ".." << last;
  if (forward) {
    for (talvo::index_t j = first; j <= last; ++j) {
      const talvo::index_t at = plan.position(j);
      dft.bin(static_cast<std::size_t>(j), re[at], im[at], what.str());
    }
    return 0;
  }
  for (talvo::index_t t = 0; t < count; ++t)
    dft.bin(static_cast<std::size_t>(t), out.re[t * out.step],
            out.im[t * out.step], what.str());
  if (kind == 0) return 0;
  // What the values below count occupy of a and b; the rest is untouched.
  std::vector<bool> used_a(a.size(), false), used_b(b.size(), false);
  for (talvo::index_t t = 0; t < count; ++t) {
    used_a[t * out.step] = true;
    if (kind == 2)
      used_a[t * out.step + 1] = true;
    else
      used_b[t * out.step] = true;
  }
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((!used_a[i] && a[i] != kUntouched) ||
        (!used_b[i] && b[i] != kUntouched))
      talvo_fuzz::fail(what.str() + ": wrote beyond its values");
  return 0;
}
