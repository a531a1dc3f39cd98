// The entries R calls through .C: every argument is a pointer to the first
// element of a zero-based R vector, scalars included. They convert between
// R's flat time-major arrays and the library's one-based layout, and take
// all their numbers from the wavelet code.
#include <algorithm>

#include "../wavelet/transform.h"
#include "talvo.h"

namespace talvo {
namespace {

// J = octaves * voices + 1 scales, in 64 bits; a negative count (outside
// the contract) means no scales at all.
index_t grid_size(int octaves, int voices) {
  return std::max<index_t>(static_cast<index_t>(octaves) * voices + 1, 0);
}

}  // namespace
}  // namespace talvo

void invmorlet(const double *coef_re, const double *coef_im, const int *n_,
               const double *dt, const double *smin, const int *octaves,
               const int *voices, const double *omega0, double *rec_re,
               double *rec_im) {
  using namespace talvo;
  const index_t n = *n_;
  if (n < 1) return;
  const index_t nscales = grid_size(*octaves, *voices);
  Matrix coef;
  Vector rec, scales;
  if (!coef.allocate(2 * n, nscales) || !rec.allocate(2 * n) ||
      !scales.allocate(nscales)) {
    fill_nan(rec_re, 0, n - 1);
    fill_nan(rec_im, 0, n - 1);
    return;
  }
  for (index_t t = 0; t < n; ++t) {
    for (index_t j = 0; j < nscales; ++j) {
      coef[2 * t + 1][j + 1] = coef_re[t * nscales + j];
      coef[2 * t + 2][j + 1] = coef_im[t * nscales + j];
    }
  }
  dyadic_scales(scales.get(), nscales, *smin, *voices);
  // On failure rec holds NaN, which the copy below passes on.
  inverse_cwt(coef.get(), n, *dt, *omega0, scales.get(), nscales, rec.get(),
              1);
  for (index_t t = 0; t < n; ++t) {
    rec_re[t] = rec[2 * t + 1];
    rec_im[t] = rec[2 * t + 2];
  }
}
