// Monte-Carlo significance of wavelet power against red noise: AR(1)
// surrogates of the series' length, each transformed by the engine on the
// series' own grid, and per scale the level-p quantile of |W|^2 over the
// coefficients free of the ends (Torrence and Compo 1998, section 4).
// The surrogates come from red_noise.h, on the caller's normal generator.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_SURROGATES_H
#define TALVO_ANALYSIS_SURROGATES_H

#include "../numeric/arrays.h"
#include "../wavelet/engine.h"
#include "histogram.h"
#include "outcome.h"
#include "red_noise.h"

namespace talvo {

// What the quantiles are taken over: for scale j the rows first[j] ...
// last[j] (from 0, within the series) of each surrogate's transform;
// reference[j] > 0 sets the scale of the histogram that holds |W|^2 (the
// expected power serves). Row numbers are 32-bit: a series has at most
// 2^30 points. The surrogates are AR(1) noise of alpha and sd, or, when
// series is given (its n values), its Fourier phase-randomised surrogates
// (phase_surrogates.h).
struct QuantileRequest {
  double alpha, sd, level;
  index_t nsim;
  const int *first, *last;
  const double *reference;
  const double *series = nullptr;
  // Where given, the counts of power_histogram() (J sets) are added there
  // at the end, for merging with other runs'.
  double *counts = nullptr;
};

// |W|^2 / reference is binned in log over [ln(1e-4), ln(100)] in 8192 bins
// of width 0.0017, so that a quantile interpolated inside its bin is good
// to far better than the sampling error of any feasible number of
// surrogates. Values outside fall into the end bins.
inline Histogram power_histogram() { return Histogram(-9.2, 4.61, 8192, true); }

// quantile[j] := the level quantile of |W|^2 at scale j of grid over
// nsim surrogates of n values. The monitor is told after each surrogate.
// Outcome::done, or no_memory or stopped with quantile all NaN.
Outcome red_noise_quantiles(index_t n, const Grid &grid,
                            const QuantileRequest &q, NormalSource &noise,
                            LoopMonitor &monitor, double *quantile);

}  // namespace talvo

#endif
