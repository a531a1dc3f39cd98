// four1 on any power-of-two length up to 1024 and any values, against the
// long-double direct DFT: within 8 eps log2(n) sqrt(n) ||x||_2 (plus the
// rounding of subnormals) at every bin, non-finite exactly at the bins where
// the DFT is when no finite value can overflow, and data[0] and the element
// after the end never touched.
#include <sstream>

#include "../cpp/support/oracle.h"
#include "fuzz_input.h"
#include "talvo.h"

using oracle::cld;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const std::uint32_t n = 1u << in.ConsumeIntegralInRange<int>(0, 10);
  const int sign = in.ConsumeBool() ? 1 : -1;
  std::vector<double> data(2 * n + 2);
  data[0] = data[2 * n + 1] = 777.0;
  const std::vector<double> values = talvo_fuzz::doubles(in, 2 * n);
  std::copy(values.begin(), values.end(), data.begin() + 1);
  std::vector<cld> x(n);
  long double l1 = 0, l2 = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    x[k] = cld(values[2 * k], values[2 * k + 1]);
    for (double v : {values[2 * k], values[2 * k + 1]})
      if (std::isfinite(v)) l1 += std::fabs(v), l2 += (long double)v * v;
  }
  four1(data.data(), n, sign);
  if (data[0] != 777.0 || data[2 * n + 1] != 777.0)
    talvo_fuzz::fail("four1 wrote outside data[1 ... 2n]");
  const std::vector<cld> want = oracle::dft(x, sign);
  const bool exact = l1 * n * 64.0L < DBL_MAX;
  const long double stages = n > 1 ? std::log2((long double)n) : 1.0L;
  // Relative rounding, plus the absolute rounding of subnormal values,
  // which the stages add up (at most doubling it per stage).
  const long double tol =
      8 * DBL_EPSILON * stages * std::sqrt((long double)n) * std::sqrt(l2) +
      4.0L * n * DBL_TRUE_MIN;
  for (std::uint32_t j = 0; j < n; ++j) {
    const double re = data[2 * j + 1], im = data[2 * j + 2];
    const bool gf = std::isfinite(re) && std::isfinite(im);
    const bool wf =
        std::isfinite(want[j].real()) && std::isfinite(want[j].imag());
    std::ostringstream o;
    o << "four1 n=" << n << " sign=" << sign << " bin " << j << ": got " << re
      << "," << im << " DFT " << (double)want[j].real() << ","
      << (double)want[j].imag();
    if (gf != wf) {
      if (exact) talvo_fuzz::fail(o.str() + " (finiteness)");
      continue;
    }
    if (gf && std::abs(cld(re, im) - want[j]) > tol)
      talvo_fuzz::fail(o.str() + " (error above the bound)");
  }
  return 0;
}
