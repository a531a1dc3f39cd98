// The dyadic grid, and the exported entries on it shaped for R's .C:
// every argument is a pointer to the first element of a zero-based vector,
// scalars included. The coefficients stay where the caller keeps them,
// time-major (each time point's J scale values side by side); the engine
// reads and writes them there, a block of scales at a time, so no copy of
// the whole matrix is made.
#include "dyadic.h"

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "talvo.h"

namespace talvo {

void dyadic_scales(double *list, index_t count, double smin, int voices) {
  const double ln2 = std::log(2.0);
  for (index_t j = 1; j <= count; ++j)
    list[j - 1] = std::exp(ln2 * (static_cast<double>(j - 1) / voices)) * smin;
}

index_t grid_size(int octaves, int voices) {
  return std::max<index_t>(static_cast<index_t>(octaves) * voices + 1, 0);
}

namespace {

// n * J, or -1 beyond 64 bits: arrays no caller can have.
index_t flat_size(index_t n, index_t J) {
  index_t size = 0;
  return __builtin_mul_overflow(n, J, &size) ? -1 : size;
}

}  // namespace
}  // namespace talvo

void invmorlet(const double *coef_re, const double *coef_im, const int *n_,
               const double *dt, const double *smin, const int *octaves,
               const int *voices, const double *omega0, double *rec_re,
               double *rec_im) {
  using namespace talvo;
  const index_t n = *n_;
  ScaleGrid dyadic;
  if (n < 1) return;
  if (!dyadic.make(*octaves, *voices, *smin)) {
    fill_nan(rec_re, n);
    fill_nan(rec_im, n);
    return;
  }
  const Grid grid{*dt, Morlet{*omega0}, dyadic.scales(), dyadic.count(),
                  kEnergyPower};
  inverse_engine(FlatRows<const double>{coef_re, coef_im, dyadic.count()}, n,
                 grid, ComplexView<>{rec_re, rec_im, 1});
}

void cwtmorlet(const double *x, const int *n_, const double *dt,
               const double *smin, const int *octaves, const int *voices,
               const double *omega0, const int *power, double *coef_re,
               double *coef_im) {
  using namespace talvo;
  const index_t n = *n_;
  ScaleGrid dyadic;
  if (n < 1) return;
  if (!dyadic.make(*octaves, *voices, *smin)) {
    const index_t size = flat_size(n, dyadic.count());
    fill_nan(coef_re, size);
    fill_nan(coef_im, size);
    return;
  }
  const Grid grid{*dt, Morlet{*omega0}, dyadic.scales(), dyadic.count(),
                  *power};
  forward_engine(x, n, grid,
                 FlatRows<double>{coef_re, coef_im, dyadic.count()});
}
