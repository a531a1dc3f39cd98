/*
 * Evaluates the definitions directly, on one-based arrays whose complex values are interleaved as
 * real, imaginary pairs. cwt() does the transform work, and invcwt() calls it for each scale.
 * invmorlet() and cwtmorlet() wrap these two: they copy the caller's zero-based arrays into
 * one-based ones, build the scales with grid(), and copy the result back.
 */
#include "reference.h"

#include <cmath>
#include <cstdint>

#include "talvo.h"

namespace reference {
namespace {

constexpr double kTwoPi = 6.283185307179586;

int padded_length(int n) {
  // Subtracting 1e-11 keeps a power of two from being doubled: n = 8 gives k = 2 and length 8, n =
  // 9 gives k = 3 and length 16. For n = 1 the tiny negative value truncates to 0, so the length
  // is 2.
  const int k = static_cast<int>(
      std::log(static_cast<double>(n)) / std::log(2.0) - 1e-11);
  return static_cast<int>(std::pow(2.0, k + 1));
}

// With nfft = 8, bins 0 to 3 count as 0 to 3, bin 4 as -4 and bin 7 as -1.
double frequency(int j, int nfft, double dt) {
  if (j + 1 <= nfft / 2) return kTwoPi * j / (dt * nfft);
  return -kTwoPi * (nfft - j) / (dt * nfft);
}

}  // namespace

double wavelet_argument(int j, int nfft, double dt, double omega0, double s) {
  return (frequency(j, nfft, dt) * (omega0 / kTwoPi)) * s;
}

void cwt(const double *x, int n, double dt, double omega0, const double *scales,
         int nscales, double **coef, int power) {
  const int nfft = padded_length(n);
  double *p = dvector(1, 2 * nfft);
  double *s = dvector(1, 2 * nfft);
  for (int t = 1; t <= nfft; ++t) {
    s[2 * t - 1] = t <= n ? x[t] : 0.0;
    s[2 * t] = 0.0;
  }
  // The series is transformed once; each scale reads s and puts its product in p, so s must stay
  // unchanged in the loop.
  four1(s, static_cast<uint32_t>(nfft), -1);
  const double c = omega0 / kTwoPi;
  for (int i = 1; i <= nscales; ++i) {
    const double sc = scales[i], a = c * sc;
    for (int j = 0; j < nfft; ++j) {
      const double psi =
          morletFD(wavelet_argument(j, nfft, dt, omega0, sc), 0, omega0);
      const double f = scaling(a, power, nfft, dt);
      p[2 * j + 1] = psi * (f * s[2 * j + 1]);
      p[2 * j + 2] = psi * (f * s[2 * j + 2]);
    }
    four1(p, static_cast<uint32_t>(nfft), +1);
    // Times past n belong to the zero padding and are dropped.
    for (int t = 1; t <= n; ++t) {
      coef[2 * t - 1][i] = p[2 * t - 1];
      coef[2 * t][i] = p[2 * t];
    }
  }
  free_dvector(p, 1, 2 * nfft);
  free_dvector(s, 1, 2 * nfft);
}

void invcwt(double **coef, int n, double dt, double omega0,
            const double *scales, int nscales, double *rec, int power) {
  double **tr = dmatrix(1, 2 * n, 1, 1), **ti = dmatrix(1, 2 * n, 1, 1);
  double *one = dvector(1, 1), *re = dvector(1, n), *im = dvector(1, n);
  for (int k = 1; k <= 2 * n; ++k) rec[k] = 0.0;
  for (int i = 1; i <= nscales; ++i) {
    one[1] = scales[i];
    for (int t = 1; t <= n; ++t) {
      re[t] = coef[2 * t - 1][i];
      im[t] = coef[2 * t][i];
    }
    // Power is 0 here because the scale's weight enters once, through w.
    cwt(re, n, dt, omega0, one, 1, tr, 0);
    cwt(im, n, dt, omega0, one, 1, ti, 0);
    const double w = scalinv(scales[i], power);
    // By linearity T(re + i im) = T(re) + i T(im), so the imaginary part of ti is subtracted from
    // the real sum and its real part added to the imaginary sum.
    for (int k = 1; k <= n; ++k) {
      rec[2 * k - 1] += w * (tr[2 * k - 1][1] - ti[2 * k][1]);
      rec[2 * k] += w * (tr[2 * k][1] + ti[2 * k - 1][1]);
    }
  }
  free_dmatrix(tr, 1, 2 * n, 1, 1);
  free_dmatrix(ti, 1, 2 * n, 1, 1);
  free_dvector(one, 1, 1);
  free_dvector(re, 1, n);
  free_dvector(im, 1, n);
}

namespace {
// With voices = 8, list[9] is 2 smin, one octave up.
double *grid(int J, double smin, int voices) {
  double *list = dvector(1, J);
  for (int j = 1; j <= J; ++j)
    list[j] =
        std::exp(std::log(2.0) * (static_cast<double>(j - 1) / voices)) * smin;
  return list;
}
}  // namespace

void invmorlet(const double *coef_re, const double *coef_im, const int *n,
               const double *dt, const double *smin, const int *octaves,
               const int *voices, const double *omega0, double *rec_re,
               double *rec_im) {
  const int J = *octaves * *voices + 1;
  double **m = dmatrix(1, 2 * *n, 1, J);
  double *rec = dvector(1, 2 * *n);
  double *list = grid(J, *smin, *voices);
  // The caller's arrays keep the J scales of one time together; the long indices keep t * J from
  // being formed in int.
  for (long t = 0; t < *n; ++t)
    for (long j = 0; j < J; ++j) {
      m[2 * t + 1][j + 1] = coef_re[t * J + j];
      m[2 * t + 2][j + 1] = coef_im[t * J + j];
    }
  invcwt(m, *n, *dt, *omega0, list, J, rec, 1);
  for (long t = 0; t < *n; ++t) {
    rec_re[t] = rec[2 * t + 1];
    rec_im[t] = rec[2 * t + 2];
  }
  free_dmatrix(m, 1, 2 * *n, 1, J);
  free_dvector(rec, 1, 2 * *n);
  free_dvector(list, 1, J);
}

void cwtmorlet(const double *x, const int *n, const double *dt,
               const double *smin, const int *octaves, const int *voices,
               const double *omega0, const int *power, double *coef_re,
               double *coef_im) {
  const int J = *octaves * *voices + 1;
  double **m = dmatrix(1, 2 * *n, 1, J);
  double *x1 = dvector(1, *n);
  double *list = grid(J, *smin, *voices);
  for (int t = 0; t < *n; ++t) x1[t + 1] = x[t];
  cwt(x1, *n, *dt, *omega0, list, J, m, *power);
  for (long t = 0; t < *n; ++t)
    for (long j = 0; j < J; ++j) {
      coef_re[t * J + j] = m[2 * t + 1][j + 1];
      coef_im[t * J + j] = m[2 * t + 2][j + 1];
    }
  free_dmatrix(m, 1, 2 * *n, 1, J);
  free_dvector(x1, 1, *n);
  free_dvector(list, 1, J);
}

}  // namespace reference
