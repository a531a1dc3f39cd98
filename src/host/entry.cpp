// The entries R calls through .C: every argument is a pointer to the first
// element of a zero-based R vector, scalars included. The coefficients stay
// where R keeps them, time-major (each time point's J scale values side by
// side); the engine reads and writes them there, a block of scales at a
// time, so no copy of the whole matrix is made.
#include "../wavelet/engine.h"
#include "../wavelet/transforms.h"
#include "scale_grid.h"
#include "talvo.h"

namespace talvo {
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
  ScaleGrid grid;
  if (n < 1) return;
  if (!grid.make(*octaves, *voices, *smin)) {
    fill_nan(rec_re, 0, n - 1);
    fill_nan(rec_im, 0, n - 1);
    return;
  }
  const Grid g{*dt, *omega0, grid.scales(), grid.count(), 1};
  inverse_engine(FlatRows<const double>{coef_re, coef_im, grid.count()}, n, g,
                 ComplexView<>{rec_re, rec_im, 1});
}

void cwtmorlet(const double *x, const int *n_, const double *dt,
               const double *smin, const int *octaves, const int *voices,
               const double *omega0, const int *power, double *coef_re,
               double *coef_im) {
  using namespace talvo;
  const index_t n = *n_;
  ScaleGrid grid;
  if (n < 1) return;
  if (!grid.make(*octaves, *voices, *smin)) {
    const index_t size = flat_size(n, grid.count());
    if (size > 0) {
      fill_nan(coef_re, 0, size - 1);
      fill_nan(coef_im, 0, size - 1);
    }
    return;
  }
  const Grid g{*dt, *omega0, grid.scales(), grid.count(), *power};
  forward_engine(x, n, g, FlatRows<double>{coef_re, coef_im, grid.count()});
}
