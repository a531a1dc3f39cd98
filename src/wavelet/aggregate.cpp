#include "aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvo {
namespace {

// Values whose squares keep their precision: from here up, |part|^2 is a
// normal double.
constexpr double kSmallest = 1e-150;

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

// One pass over the bin in the usual case (the sum of squares as it is,
// in two running sums, with the largest |part| beside it); the careful
// form only where a square may have overflowed or underflowed, or a value
// is not finite. The picture of a long transform reads every coefficient
// once, at the speed of memory.
double bin_log_power(const double *z, index_t from, index_t to) {
  double m = 0.0, even = 0.0, odd = 0.0;
  index_t t = from;
  for (; t + 1 < to; t += 2) {
    const double a = z[2 * t], b = z[2 * t + 1];
    const double c = z[2 * t + 2], d = z[2 * t + 3];
    even += a * a + b * b;
    odd += c * c + d * d;
    m = std::max(m, std::max(std::max(std::fabs(a), std::fabs(b)),
                             std::max(std::fabs(c), std::fabs(d))));
  }
  if (t < to) {
    const double a = z[2 * t], b = z[2 * t + 1];
    even += a * a + b * b;
    m = std::max(m, std::max(std::fabs(a), std::fabs(b)));
  }
  const double sum = even + odd;
  // A NaN part makes the sum NaN (std::max passes over it); an infinite
  // one, or an overflow, makes it infinite.
  if (std::isnan(sum)) return std::numeric_limits<double>::quiet_NaN();
  if (m == 0.0) return -std::numeric_limits<double>::infinity();
  if (!(sum <= std::numeric_limits<double>::max()) || m < kSmallest)
    return scaled_log_power(z, from, to);
  return std::log10(sum / static_cast<double>(to - from));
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
