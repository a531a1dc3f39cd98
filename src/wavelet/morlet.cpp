#include "morlet.h"

#include <cmath>

#include "talvo.h"

namespace talvo {
namespace {

// scale^power. The powers 1 (the energy normalisation) and 0 are exact
// (pow(s, 1) = s and pow(s, 0) = 1 for every s) without a call to pow,
// about a percent of the transform at 1000 points.
double scale_power(double scale, int power) {
  if (power == 1) return scale;
  if (power == 0) return 1.0;
  return std::pow(scale, static_cast<double>(power));
}

}  // namespace

double forward_factor(double scale, int power, double nfft, double dt) {
  return std::sqrt(scale_power(scale, power) * kTwoPi / dt) * (1.0 / nfft);
}

double inverse_weight(double scale, int power) {
  return 1.0 / std::sqrt(scale_power(scale, power));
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
