// The Morlet wavelet in the Fourier domain and the two normalisations.
#ifndef TALVO_WAVELET_MORLET_H
#define TALVO_WAVELET_MORLET_H

#include <cmath>

#include "../numeric/constants.h"

namespace talvo {

// pi^(-1/4), as std::pow(kPi, -0.25) gives it, to the last bit.
constexpr double kMorletNorm = 0.7511255444649425;

// pi^(-1/4) exp(-(arg - omega0)^2 / 2) for arg > 0; 0 for arg <= 0 and NaN
// (the comparison is false for NaN too): no energy at zero, negative or
// undefined frequencies.
inline double morlet_spectrum(double arg, double omega0) {
  if (!(arg > 0.0)) return 0.0;
  const double d = arg - omega0;
  return kMorletNorm * std::exp(-(d * d) / 2.0);
}

// sqrt(scale^power 2 pi / dt) / nfft, the forward factor including the
// 1 / nfft of the inverse FFT. nfft is a double so that no 32-bit length
// limits the engine.
double forward_factor(double scale, int power, double nfft, double dt);

// 1 / sqrt(scale^power), the weight of a scale in the inverse sum.
double inverse_weight(double scale, int power);

}  // namespace talvo

#endif
