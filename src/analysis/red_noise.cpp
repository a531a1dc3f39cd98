/*
 * Runs the AR(1) recursion forward in time, one draw per value.
 */
#include "red_noise.h"

#include <cmath>

namespace talvo {

void red_noise(double alpha, double sd, index_t n, NormalSource &noise,
               double *x) {
  if (n < 1) return;
  const double innovation = sd * std::sqrt(1.0 - alpha * alpha);
  // Drawn at full sd, so no burn-in is needed.
  x[0] = sd * noise.draw();
  for (index_t t = 1; t < n; ++t)
    x[t] = alpha * x[t - 1] + innovation * noise.draw();
}

}  // namespace talvo
