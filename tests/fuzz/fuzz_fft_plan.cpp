// The engine's FFT plan on any power-of-two length up to 1024 and any
// values, both directions, with the four-step split from any length on (so
// its passes run at lengths far below the ones the transforms give them),
// against the long-double direct DFT (the bound of fuzz_dft.h), the result
// in the arrays the input came in.
#include <sstream>

#include "../../src/numeric/fft_plan.h"
#include "fuzz_dft.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo::index_t n = talvo::index_t{1}
                           << in.ConsumeIntegralInRange<int>(0, 10);
  // 0: where the machine's cache says (no split at these lengths).
  const int split_log = in.ConsumeIntegralInRange<int>(-1, 14);
  const talvo::index_t four_step_from =
      split_log < 0 ? talvo::FftPlan::kByCache : talvo::index_t{1} << split_log;
  const bool forward = in.ConsumeBool();
  talvo::FftPlan plan;
  if (!plan.prepare(n, four_step_from))
    talvo_fuzz::fail("the plan could not be made");
  const std::vector<double> values = talvo_fuzz::doubles(in, 2 * n);
  // The backward transform takes its spectrum in the plan's order, and the
  // forward one leaves it so.
  std::vector<double> re(n), im(n), wre(n), wim(n);
  for (talvo::index_t k = 0; k < n; ++k) {
    const talvo::index_t at = forward ? k : plan.position(k);
    re[at] = values[2 * k], im[at] = values[2 * k + 1];
  }
  const talvo::ComplexView<> data{re.data(), im.data()},
      work{wre.data(), wim.data()};
  if (forward)
    plan.forward(data, work);
  else
    plan.backward(data, work);
  const talvo_fuzz::DftCheck dft(values, forward ? -1 : +1);
  std::ostringstream what;
  what << "FftPlan n=" << n << " four_step_from=" << four_step_from
       << (forward ? " forward" : " backward");
  for (talvo::index_t j = 0; j < n; ++j) {
    const talvo::index_t at = forward ? plan.position(j) : j;
    dft.bin(static_cast<std::size_t>(j), re[at], im[at], what.str());
  }
  return 0;
}
