#include "cone.h"

#include <cmath>

#include "../numeric/constants.h"

namespace talvo {

double cone_period(index_t d, double dt, double omega0) {
  const double distance = dt * static_cast<double>(d);
  return std::sqrt(2.0) * kPi * distance / omega0;
}

// The quotient s omega0 / (sqrt(2) pi dt) is within a few ulps of where the
// period reaches s; the rounded periods of its neighbours settle the last
// step. The periods grow with d (each rounding is monotonic), so the first
// d at which the period reaches s is the reach.
index_t cone_reach(double s, double dt, double omega0, index_t n) {
  const double guess = std::ceil(s * omega0 / (std::sqrt(2.0) * kPi * dt));
  if (!(guess < static_cast<double>(n))) return n;
  index_t d = guess > 0.0 ? static_cast<index_t>(guess) : 0;
  while (d > 0 && cone_period(d - 1, dt, omega0) >= s) --d;
  while (d < n && cone_period(d, dt, omega0) < s) ++d;
  return d;
}

}  // namespace talvo
