#include "nonfinite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "../config.h"

namespace talvo {

Extent extent_of(ComplexView<> z, index_t nfft) {
  double largest = 0.0;
  bool finite = true;
  for (index_t k = 0; k < nfft; ++k) {
    const double a = std::fabs(z.re[k]), b = std::fabs(z.im[k]);
    finite &= (a <= DBL_MAX) & (b <= DBL_MAX);
    largest = std::max(largest, std::max(a, b));
  }
  return Extent{finite, largest};
}

bool poisons(const Extent &e, double factor) {
  return !e.finite || !std::isfinite(factor * e.largest);
}

namespace {
TALVO_CLONES
double sum_of_squares(ComplexView<> z, index_t from, index_t to, double s) {
  for (index_t t = from; t < to; ++t)
    s += z.re[t] * z.re[t] + z.im[t] * z.im[t];
  return s;
}
}  // namespace

double energy(ComplexView<> z, index_t n, const FftPlan &plan) {
  double s = 0.0;
  plan.for_first_pass(n, [&](index_t t, index_t run) {
    s = sum_of_squares(z, t, t + run, s);
  });
  return s;
}

// By Cauchy-Schwarz no component of the spectrum of n values exceeds
// sqrt(n sum |z_t|^2), so a column of finite, not astronomically large
// values needs no look at its spectrum; the rest are scanned.
bool column_bounded(double column_energy, index_t n, double f0) {
  const double reach = f0 * std::sqrt(static_cast<double>(n) * column_energy);
  return std::isfinite(column_energy) && 2.0 * reach < DBL_MAX;
}

bool column_poisons(double column_energy, index_t n, double f0,
                    ComplexView<> spectrum, index_t nfft) {
  if (column_bounded(column_energy, n, f0)) return false;
  return poisons(extent_of(spectrum, nfft), f0);
}

}  // namespace talvo
