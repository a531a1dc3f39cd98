#include "morlet.h"
#include "talvo.h"
#include "transform.h"

namespace talvo {

// For each scale the column's complex series re + i im is transformed again
// with the same wavelet. The transform is real-linear, so T[re + i im] =
// T[re] + i T[im] = (rr - ii) + i (ri + ir), with rr + i ri = T[re] and
// ir + i ii = T[im].
bool inverse_cwt(const double *const *coef, index_t n, double dt,
                 double omega0, const double *scales, index_t nscales,
                 double *rec, int power) {
  if (n < 1) return true;
  Matrix tr, ti;          // T[re] and T[im], one column each
  Vector scale;           // the one-entry scale list of the inner calls
  Vector col_re, col_im;  // column i of the input
  if (!tr.allocate(2 * n, 1) || !ti.allocate(2 * n, 1) ||
      !scale.allocate(1) || !col_re.allocate(n) || !col_im.allocate(n)) {
    fill_nan(rec, 1, 2 * n);
    return false;
  }
  for (index_t k = 1; k <= 2 * n; ++k) rec[k] = 0.0;
  for (index_t i = 1; i <= nscales; ++i) {
    scale[1] = scales[i];
    for (index_t t = 1; t <= n; ++t) {
      col_re[t] = coef[2 * t - 1][i];
      col_im[t] = coef[2 * t][i];
    }
    if (!forward_cwt(col_re.get(), n, dt, omega0, scale.get(), 1, tr.get(),
                     0) ||
        !forward_cwt(col_im.get(), n, dt, omega0, scale.get(), 1, ti.get(),
                     0)) {
      fill_nan(rec, 1, 2 * n);
      return false;
    }
    const double w = inverse_weight(scales[i], power);
    for (index_t k = 1; k <= n; ++k) {
      const double rr = tr[2 * k - 1][1], ri = tr[2 * k][1];
      const double ir = ti[2 * k - 1][1], ii = ti[2 * k][1];
      re(rec, k) += w * (rr - ii);
      im(rec, k) += w * (ri + ir);
    }
  }
  return true;
}

}  // namespace talvo

void invcwt(double **coef, int n, double dt, double omega0,
            const double *scales, int nscales, double *rec, int power) {
  talvo::inverse_cwt(coef, n, dt, omega0, scales, nscales, rec, power);
}
