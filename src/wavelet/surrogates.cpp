#include "surrogates.h"

#include <algorithm>
#include <cmath>

#include "phase_surrogates.h"

namespace talvo {
namespace {

// |W|^2 / reference is binned in log over [kLow, kHigh]: kBins bins of
// width 0.0017, so that a quantile interpolated inside its bin is good to
// far better than the sampling error of any feasible number of surrogates.
// Values outside fall into the end bins.
constexpr double kLow = -9.2;   // ln(1e-4)
constexpr double kHigh = 4.61;  // ln(100)
constexpr index_t kBins = 8192;

index_t bin_of(double log_ratio) {
  const double at = (log_ratio - kLow) / (kHigh - kLow) * kBins;
  if (!(at > 0.0)) return 0;
  if (at >= static_cast<double>(kBins)) return kBins - 1;
  return static_cast<index_t>(at);
}

// The level quantile of the histogram count[0 ... kBins-1] of total
// entries, linear in log inside its bin.
double histogram_quantile(const double *count, double total, double level) {
  return kLow + (kHigh - kLow) *
                    histogram_position(count, kBins, total, level) / kBins;
}

}  // namespace

double histogram_position(const double *count, index_t bins, double total,
                          double level) {
  const double want = level * total;
  double below = 0.0;
  for (index_t b = 0; b < bins; ++b) {
    if (below + count[b] >= want && count[b] > 0.0)
      return static_cast<double>(b) + (want - below) / count[b];
    below += count[b];
  }
  return static_cast<double>(bins);
}

bool red_noise_quantiles(index_t n, const Grid &grid, const QuantileRequest &q,
                         NormalSource &noise, double *quantile) {
  const index_t J = grid.count;
  Vector series, re, im, count;
  PhaseRandomiser fourier;
  if (!(series.allocate(n) && re.allocate(n * J) && im.allocate(n * J) &&
        count.allocate(J * kBins)) ||
      (q.series != nullptr && !fourier.prepare(q.series, n))) {
    fill_nan(quantile, J);
    return false;
  }
  double *x = series.data();
  double *hist = count.data();
  const FlatRows<double> rows{re.data(), im.data(), J};
  std::fill(hist, hist + J * kBins, 0.0);
  for (index_t k = 0; k < q.nsim; ++k) {
    if (q.series != nullptr) {
      fourier.draw(noise, x);
    } else {
      red_noise(q.alpha, q.sd, n, noise, x);
    }
    if (!forward_engine(x, n, grid, rows)) {
      fill_nan(quantile, J);
      return false;
    }
    for (index_t t = 0; t < n; ++t) {
      const double *wr = rows.re_row(t), *wi = rows.im_row(t);
      for (index_t j = 0; j < J; ++j) {
        if (t < q.first[j] || t > q.last[j]) continue;
        const double power = wr[j] * wr[j] + wi[j] * wi[j];
        hist[j * kBins + bin_of(std::log(power / q.reference[j]))] += 1.0;
      }
    }
  }
  for (index_t j = 0; j < J; ++j) {
    const double total = static_cast<double>(q.nsim) *
                         static_cast<double>(q.last[j] - q.first[j] + 1);
    quantile[j] = q.reference[j] * std::exp(histogram_quantile(hist + j * kBins,
                                                               total, q.level));
  }
  return true;
}

}  // namespace talvo
