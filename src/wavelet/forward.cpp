#include <cmath>
#include <limits>

#include "../numeric/fft.h"
#include "morlet.h"
#include "talvo.h"
#include "transform.h"

namespace talvo {
namespace {

// S = FFT of x[1 ... n] zero-padded at its end to nfft complex values.
void padded_spectrum(double *spectrum, const double *x, index_t n,
                     index_t nfft) {
  for (index_t t = 1; t <= nfft; ++t) {
    re(spectrum, t) = t <= n ? x[t] : 0.0;
    im(spectrum, t) = 0.0;
  }
  fft_radix2(spectrum, static_cast<std::size_t>(nfft), -1);
}

// product_j = psi(a omega_j) f S_j for every bin j, with the wavelet of
// scale s: dilation a = (omega0 / 2 pi) s and f the forward factor. The
// product is formed in full for every bin, also where psi is 0, so that a
// non-finite spectrum value still poisons the result.
void wavelet_product(double *product, double *spectrum, index_t nfft,
                     double dt, double omega0, double s, int power) {
  const double c = omega0 / kTwoPi;
  const double f =
      forward_factor(c * s, power, static_cast<double>(nfft), dt);
  for (index_t j = 0; j < nfft; ++j) {
    const double psi = morlet_spectrum((bin_frequency(j, nfft, dt) * c) * s,
                                       omega0);
    re(product, j + 1) = psi * (f * re(spectrum, j + 1));
    im(product, j + 1) = psi * (f * im(spectrum, j + 1));
  }
}

void fill_coefficients_nan(double *const *coef, index_t n, index_t nscales) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (index_t r = 1; r <= 2 * n; ++r)
    for (index_t i = 1; i <= nscales; ++i) coef[r][i] = nan;
}

}  // namespace

index_t padded_length(index_t n) {
  index_t nfft = 2;
  while (nfft < n) nfft *= 2;
  return nfft;
}

double bin_frequency(index_t j, index_t nfft, double dt) {
  const double span = dt * static_cast<double>(nfft);
  if (j + 1 <= nfft / 2) return kTwoPi * static_cast<double>(j) / span;
  return -kTwoPi * static_cast<double>(nfft - j) / span;
}

void dyadic_scales(double *list, index_t count, double smin, int voices) {
  const double ln2 = std::log(2.0);
  for (index_t j = 1; j <= count; ++j)
    list[j] = std::exp(ln2 * (static_cast<double>(j - 1) / voices)) * smin;
}

void fill_nan(double *v, index_t from, index_t to) {
  for (index_t k = from; k <= to; ++k)
    v[k] = std::numeric_limits<double>::quiet_NaN();
}

bool forward_cwt(const double *x, index_t n, double dt, double omega0,
                 const double *scales, index_t nscales, double *const *coef,
                 int power) {
  if (n < 1) return true;
  const index_t nfft = padded_length(n);
  // One spectrum of the series, shared by all scales; one product buffer
  // that each scale overwrites and transforms back.
  Vector product, spectrum;
  if (!product.allocate(2 * nfft) || !spectrum.allocate(2 * nfft)) {
    fill_coefficients_nan(coef, n, nscales);
    return false;
  }
  padded_spectrum(spectrum.get(), x, n, nfft);
  for (index_t i = 1; i <= nscales; ++i) {
    wavelet_product(product.get(), spectrum.get(), nfft, dt, omega0,
                    scales[i], power);
    fft_radix2(product.get(), static_cast<std::size_t>(nfft), +1);
    for (index_t t = 1; t <= n; ++t) {
      coef[2 * t - 1][i] = re(product.get(), t);
      coef[2 * t][i] = im(product.get(), t);
    }
  }
  return true;
}

}  // namespace talvo

void cwt(const double *x, int n, double dt, double omega0,
         const double *scales, int nscales, double **coef, int power) {
  talvo::forward_cwt(x, n, dt, omega0, scales, nscales, coef, power);
}
