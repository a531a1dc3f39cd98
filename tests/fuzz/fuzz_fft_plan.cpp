// The engine's FFT plan on any power-of-two length up to 1024 and any
// values, both directions, with the four-step split from any length on (so
// its passes run at lengths far below the ones the transforms give them),
// against the long-double direct DFT: within 8 eps log2(n) sqrt(n) ||x||_2
// (plus the rounding of subnormals) at every bin, non-finite exactly at the
// bins where the DFT is when no finite value can overflow, and the result
// in the array the input came in.
#include <sstream>

#include "../../src/numeric/fft_plan.h"
#include "../cpp/support/oracle.h"
#include "fuzz_input.h"

using oracle::cld;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo::index_t n = talvo::index_t{1}
                           << in.ConsumeIntegralInRange<int>(0, 10);
  const talvo::index_t four_step_from =
      talvo::index_t{1} << in.ConsumeIntegralInRange<int>(0, 14);
  const bool forward = in.ConsumeBool();
  talvo::FftPlan plan;
  if (!plan.prepare(n, four_step_from))
    talvo_fuzz::fail("the plan could not be made");
  const std::vector<double> values = talvo_fuzz::doubles(in, 2 * n);
  std::vector<cld> x(n);
  long double l1 = 0, l2 = 0;
  for (talvo::index_t k = 0; k < n; ++k) {
    x[k] = cld(values[2 * k], values[2 * k + 1]);
    for (double v : {values[2 * k], values[2 * k + 1]})
      if (std::isfinite(v)) l1 += std::fabs(v), l2 += (long double)v * v;
  }
  // The backward transform takes its spectrum in the plan's order, and the
  // forward one leaves it so.
  std::vector<double> re(n), im(n), wre(n), wim(n);
  for (talvo::index_t k = 0; k < n; ++k) {
    const talvo::index_t at = forward ? k : plan.position(k);
    re[at] = values[2 * k], im[at] = values[2 * k + 1];
  }
  const talvo::Split data{re.data(), im.data()}, work{wre.data(), wim.data()};
  if (forward)
    plan.forward(data, work);
  else
    plan.backward(data, work);
  const std::vector<cld> want = oracle::dft(x, forward ? -1 : +1);
  const bool exact = l1 * n * 64.0L < DBL_MAX;
  const long double stages = n > 1 ? std::log2((long double)n) : 1.0L;
  const long double tol =
      8 * DBL_EPSILON * stages * std::sqrt((long double)n) * std::sqrt(l2) +
      4.0L * n * DBL_TRUE_MIN;
  for (talvo::index_t j = 0; j < n; ++j) {
    const talvo::index_t at = forward ? plan.position(j) : j;
    const double gr = re[at], gi = im[at];
    const bool gf = std::isfinite(gr) && std::isfinite(gi);
    const bool wf =
        std::isfinite(want[j].real()) && std::isfinite(want[j].imag());
    std::ostringstream o;
    o << "FftPlan n=" << n << " four_step_from=" << four_step_from
      << (forward ? " forward" : " backward") << " bin " << j << ": got " << gr
      << "," << gi << " DFT " << (double)want[j].real() << ","
      << (double)want[j].imag();
    if (gf != wf) {
      if (exact) talvo_fuzz::fail(o.str() + " (finiteness)");
      continue;
    }
    if (gf && std::abs(cld(gr, gi) - want[j]) > tol)
      talvo_fuzz::fail(o.str() + " (error above the bound)");
  }
  return 0;
}
