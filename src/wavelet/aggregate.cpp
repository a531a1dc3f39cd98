#include "aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvo {
namespace {

double bin_log_power(const double *z, index_t from, index_t to) {
  double m = 0.0;
  for (index_t t = from; t < to; ++t) {
    const double a = std::fabs(z[2 * t]), b = std::fabs(z[2 * t + 1]);
    if (!(a <= std::numeric_limits<double>::max()) ||
        !(b <= std::numeric_limits<double>::max()))
      return std::numeric_limits<double>::quiet_NaN();
    m = std::max(m, std::max(a, b));
  }
  if (m == 0.0) return -std::numeric_limits<double>::infinity();
  double sum = 0.0;
  for (index_t t = from; t < to; ++t) {
    const double a = z[2 * t] / m, b = z[2 * t + 1] / m;
    sum += a * a + b * b;
  }
  return 2.0 * std::log10(m) + std::log10(sum / static_cast<double>(to - from));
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
