// The entries R calls through .C: every argument is a pointer to the first
// element of a zero-based R vector, scalars included. They convert between
// R's flat time-major arrays and the library's one-based layout, and take
// all their numbers from the wavelet code.
#include <algorithm>
#include <cstdint>

#include "../wavelet/transform.h"
#include "talvo.h"

namespace talvo {
namespace {

// J = octaves * voices + 1 scales, in 64 bits; a negative count (outside
// the contract) means no scales at all.
index_t grid_size(int octaves, int voices) {
  return std::max<index_t>(static_cast<index_t>(octaves) * voices + 1, 0);
}

// One-based view of R's zero-based vector: handle[1] is v[0]. Integer
// address arithmetic, since v - 1 would point before the block.
const double *one_based_view(const double *v) {
  return reinterpret_cast<const double *>(reinterpret_cast<std::uintptr_t>(v) -
                                          sizeof(double));
}

}  // namespace
}  // namespace talvo

void cwtmorlet(const double *x, const int *n_, const double *dt,
               const double *smin, const int *octaves, const int *voices,
               const double *omega0, const int *power, double *coef_re,
               double *coef_im) {
  using namespace talvo;
  const index_t n = *n_;
  if (n < 1) return;
  const index_t nscales = grid_size(*octaves, *voices);
  Matrix coef;
  Vector scales;
  if (!coef.allocate(2 * n, nscales) || !scales.allocate(nscales)) {
    // A product beyond 64 bits describes arrays no caller can have.
    index_t flat = 0;
    if (!__builtin_mul_overflow(n, nscales, &flat)) {
      fill_nan(coef_re, 0, flat - 1);
      fill_nan(coef_im, 0, flat - 1);
    }
    return;
  }
  dyadic_scales(scales.get(), nscales, *smin, *voices);
  // On failure coef holds NaN, which the copy below passes on.
  forward_cwt(one_based_view(x), n, *dt, *omega0, scales.get(), nscales,
              coef.get(), *power);
  for (index_t t = 0; t < n; ++t) {
    for (index_t j = 0; j < nscales; ++j) {
      coef_re[t * nscales + j] = coef[2 * t + 1][j + 1];
      coef_im[t * nscales + j] = coef[2 * t + 2][j + 1];
    }
  }
}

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
