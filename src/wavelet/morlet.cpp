/*
 * Computes the transform's forward and inverse scale factors, and exposes them and the wavelet as
 * global functions.
 */
#include "morlet.h"

#include <cmath>

#include "talvo.h"

namespace talvo {

double forward_factor(double scale, int power, double nfft, double dt) {
  return std::sqrt(std::pow(scale, static_cast<double>(power)) * kTwoPi / dt) *
         (1.0 / nfft);
}

double inverse_weight(double scale, int power) {
  // Scale 4 with power 1 gives 1 / 2; scale 0 with a positive power gives infinity.
  return 1.0 / std::sqrt(std::pow(scale, static_cast<double>(power)));
}

}  // namespace talvo

double morletFD(double arg, int /*reserved*/, double omega0) {
  return talvo::morlet_spectrum(arg, omega0);
}

double scaling(double scale, int power, int nfft, double dt) {
  return talvo::forward_factor(scale, power, static_cast<double>(nfft), dt);
}

double scalinv(double scale, int power) {
  return talvo::inverse_weight(scale, power);
}
