// The weighted wavelet Z-transform evaluated as Foster (1996) writes it,
// in the arithmetic of Real: for every period and shift, every point's
// weight exp(-c omega^2 (t - tau)^2), the 3 x 3 weighted normal equations
// of 1, cos(omega (t - tau)), sin(omega (t - tau)) solved by elimination
// with partial pivoting, the fitted curve evaluated at every point and
// V_x, V_y, N_eff, WWZ, WWA from their definitions. O(points) a
// coefficient, no window, no recurrence, no turning of phases: the oracle
// of the tests (in long double) and the straightforward evaluation the
// benchmark times (in double).
#ifndef TALVO_SUPPORT_WWZ_DIRECT_H
#define TALVO_SUPPORT_WWZ_DIRECT_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace talvo_oracle {

struct WwzValue {
  double wwz, amplitude, re, im, n_eff, weight;
};

template <class Real>
WwzValue wwz_direct(const double *t, const double *x, std::size_t n,
                    double omega, double tau, double c) {
  using std::cos;
  using std::exp;
  using std::sin;
  std::vector<Real> w(n), f2(n), f3(n);
  Real W = 0, W2 = 0;
  for (std::size_t a = 0; a < n; ++a) {
    const Real u = static_cast<Real>(t[a]) - static_cast<Real>(tau);
    w[a] = exp(-static_cast<Real>(c) * static_cast<Real>(omega) *
               static_cast<Real>(omega) * u * u);
    f2[a] = cos(static_cast<Real>(omega) * u);
    f3[a] = sin(static_cast<Real>(omega) * u);
    W += w[a];
    W2 += w[a] * w[a];
  }
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  auto phi = [&](int k, std::size_t a) -> Real {
    return k == 0 ? Real(1) : k == 1 ? f2[a] : f3[a];
  };
  // S y = b, with <f|g> = sum w f g / sum w.
  Real S[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      Real s = 0;
      for (std::size_t a = 0; a < n; ++a) s += w[a] * phi(i, a) * phi(k, a);
      S[i][k] = s / W;
    }
    Real b = 0;
    for (std::size_t a = 0; a < n; ++a) b += w[a] * phi(i, a) * x[a];
    S[i][3] = b / W;
  }
  for (int col = 0; col < 3; ++col) {
    int p = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(static_cast<double>(S[r][col])) >
          std::fabs(static_cast<double>(S[p][col])))
        p = r;
    for (int k = 0; k < 4; ++k) std::swap(S[col][k], S[p][k]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const Real m = S[r][col] / S[col][col];
      for (int k = 0; k < 4; ++k) S[r][k] -= m * S[col][k];
    }
  }
  Real y[3];
  for (int i = 0; i < 3; ++i) y[i] = S[i][3] / S[i][i];
  Real xx = 0, x1 = 0, yy = 0, y1 = 0;
  for (std::size_t a = 0; a < n; ++a) {
    const Real fitted = y[0] + y[1] * f2[a] + y[2] * f3[a];
    xx += w[a] * x[a] * x[a];
    x1 += w[a] * x[a];
    yy += w[a] * fitted * fitted;
    y1 += w[a] * fitted;
  }
  const Real vx = xx / W - (x1 / W) * (x1 / W);
  const Real vy = yy / W - (y1 / W) * (y1 / W);
  const Real neff = W * W / W2;
  WwzValue v;
  v.n_eff = static_cast<double>(neff);
  v.weight = static_cast<double>(W);
  v.wwz = static_cast<double>(W > 0 ? (neff - 3) * vy / (2 * (vx - vy)) : nan);
  v.amplitude = static_cast<double>(std::sqrt(y[1] * y[1] + y[2] * y[2]));
  v.re = static_cast<double>(y[1]);
  v.im = static_cast<double>(-y[2]);
  return v;
}

}  // namespace talvo_oracle

#endif
