#include "cone.h"

#include <cmath>

namespace talvo {

// The distance cone_samples(s) is within a few ulps of where the period
// reaches s; the rounded periods of its neighbours settle the last step.
// The periods grow with d (each rounding is monotonic), so the first d at
// which the period reaches s is the reach.
index_t cone_reach(double s, double dt, const Morlet &wavelet, index_t n) {
  const double guess = std::ceil(wavelet.cone_samples(s, dt));
  if (!(guess < static_cast<double>(n))) return n;
  index_t d = guess > 0.0 ? static_cast<index_t>(guess) : 0;
  while (d > 0 && wavelet.cone_period(d - 1, dt) >= s) --d;
  while (d < n && wavelet.cone_period(d, dt) < s) ++d;
  return d;
}

}  // namespace talvo
