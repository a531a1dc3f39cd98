#include "aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvo {
namespace {

// A mean power from which up the plain sum of squares is exact to
// rounding: a square that underflows (below 2^-1022) is off by at most
// 2^-1074, which against a mean of 1e-280 per value is below 1e-28.
constexpr double kSmallestMean = 1e-280;

// The careful form: the sum of (|z| / m)^2, m the bin's largest |part|
// rounded to a power of two (so that the scaling is exact), which no
// magnitude of z overflows or underflows.
double scaled_log_power(const double *z, index_t from, index_t to) {
  double m = 0.0;
  for (index_t t = from; t < to; ++t) {
    const double a = std::fabs(z[2 * t]), b = std::fabs(z[2 * t + 1]);
    if (!(a <= std::numeric_limits<double>::max()) ||
        !(b <= std::numeric_limits<double>::max()))
      return std::numeric_limits<double>::quiet_NaN();
    m = std::max(m, std::max(a, b));
  }
  if (m == 0.0) return -std::numeric_limits<double>::infinity();
  int e = 0;
  std::frexp(m, &e);
  const double scale = std::ldexp(1.0, -e);
  double sum = 0.0;
  for (index_t t = from; t < to; ++t) {
    const double a = z[2 * t] * scale, b = z[2 * t + 1] * scale;
    sum += a * a + b * b;
  }
  return 2.0 * e * std::log10(2.0) +
         std::log10(sum / static_cast<double>(to - from));
}

// One pass over the bin in the usual case, the sum of squares as it is in
// four running sums; the careful form only where a square may have
// overflowed, or the mean is so small that underflow may show, or a value
// is not finite. The picture of a long transform reads every coefficient
// once, at the speed of memory.
double bin_log_power(const double *z, index_t from, index_t to) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  const double *p = z + 2 * from, *end = z + 2 * to;
  for (; p + 4 <= end; p += 4) {
    s0 += p[0] * p[0];
    s1 += p[1] * p[1];
    s2 += p[2] * p[2];
    s3 += p[3] * p[3];
  }
  for (; p < end; ++p) s0 += p[0] * p[0];
  const double sum = (s0 + s1) + (s2 + s3);
  const double mean = sum / static_cast<double>(to - from);
  // NaN in, NaN out: the careful form says so too, but a NaN sum can only
  // have come from a NaN value.
  if (std::isnan(sum)) return std::numeric_limits<double>::quiet_NaN();
  if (!(mean <= std::numeric_limits<double>::max()) || mean < kSmallestMean)
    return scaled_log_power(z, from, to);
  return std::log10(mean);
}

}  // namespace

void binned_log_power(const double *z, index_t n, index_t J, index_t bins,
                      double *out) {
  for (index_t j = 0; j < J; ++j) {
    const double *column = z + 2 * j * n;
    for (index_t b = 0; b < bins; ++b) {
      const index_t from = b * n / bins, to = (b + 1) * n / bins;
      out[j * bins + b] = bin_log_power(column, from, to);
    }
  }
}

}  // namespace talvo
