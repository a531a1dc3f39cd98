/*
 * Each turn draws one surrogate, transforms it and bins its power per scale. Only the counts
 * outlive a turn, so memory does not grow with nsim. The quantiles come from them at the end.
 */
#include "surrogates.h"

#include <algorithm>
#include <cmath>

#include "histogram.h"
#include "phase_surrogates.h"

namespace talvo {

Outcome red_noise_quantiles(index_t n, const Grid &grid,
                            const QuantileRequest &q, NormalSource &noise,
                            LoopMonitor &monitor, double *quantile) {
  const index_t J = grid.count;
  // Set first, so that every early return leaves NaN.
  std::fill(quantile, quantile + J, std::numeric_limits<double>::quiet_NaN());
  Vector series, re, im;
  Histogram h = power_histogram();
  PhaseRandomiser fourier;
  if (!(series.allocate(n) && re.allocate(n * J) && im.allocate(n * J) &&
        h.allocate(J)) ||
      (q.series != nullptr && !fourier.prepare(q.series, n)))
    return Outcome::no_memory;
  double *x = series.data();
  const FlatRows<double> rows{re.data(), im.data(), J};
  for (index_t k = 0; k < q.nsim; ++k) {
    if (q.series != nullptr) {
      fourier.draw(noise, x);
    } else {
      red_noise(q.alpha, q.sd, n, noise, x);
    }
    if (!forward_engine(x, n, grid, rows)) return Outcome::no_memory;
    for (index_t t = 0; t < n; ++t) {
      const double *wr = rows.re_row(t), *wi = rows.im_row(t);
      for (index_t j = 0; j < J; ++j) {
        // A scale whose first exceeds its last counts nothing, and its quantile stays NaN.
        if (t < q.first[j] || t > q.last[j]) continue;
        h.add(j, (wr[j] * wr[j] + wi[j] * wi[j]) / q.reference[j]);
      }
    }
    if (!monitor.proceed(k + 1, q.nsim)) return Outcome::stopped;
  }
  if (q.counts) h.add_counts(J, q.counts);
  // Undoes the division by reference: a ratio of 3 at reference 2 gives a power of 6.
  for (index_t j = 0; j < J; ++j)
    quantile[j] = q.reference[j] * h.quantile(j, q.level);
  return Outcome::done;
}

}  // namespace talvo
