// The weighted wavelet Z-transform of a series sampled at uneven times
// (Foster 1996, Astron. J. 112, 1709-1729), and its Monte-Carlo test
// against red noise drawn on the series' own times (Robinson 1977;
// Mudelsee 2002, Comput. Geosci. 28, 69-72).
//
// At the angular frequency omega and the shift tau the data x_a at the
// times t_a are fitted by weighted least squares with 1, cos(omega (t -
// tau)) and sin(omega (t - tau)), the weights w_a = exp(-c omega^2 (t_a -
// tau)^2): the envelope of a Morlet wavelet of omega0 = 1 / sqrt(2 c),
// whose dilation is omega0 / omega. With <f|g> = sum w f g / sum w, the
// fit's coefficients y1, y2, y3 and its curve y (Foster's eqs. 4-5, 10):
//   N_eff = (sum w)^2 / sum w^2                                (eq. 8)
//   V_x = <x|x> - <1|x>^2,  V_y = <y|y> - <1|y>^2             (eqs. 9, 11)
//   WWZ = (N_eff - 3) V_y / (2 (V_x - V_y))                    (eq. 12)
//   WWA = sqrt(y2^2 + y3^2)                                    (eq. 13)
// and the complex coefficient y2 - i y3 = WWA exp(i theta), theta the
// phase of the fitted wave at tau (cos(omega t) has theta = omega tau, as
// the regular transform's coefficient has).
//
// How it is evaluated: the weight is below 1e-16 of its peak once c
// omega^2 (t - tau)^2 > 36.9, so a point enters only the sums of the
// shifts within that reach of it. For each period the points are taken
// in time order and each adds its ten terms (w, w x, w x^2, w cos, w sin,
// w cos 2, w sin 2, w x cos, w x sin, w^2, the trigonometric ones at
// omega t, not omega (t - tau)) to the shifts it reaches; the shift's own
// phase omega tau is turned in afterwards, once per shift, by the angle
// sum formulas. On a regular grid of shifts the weight along a point's
// shifts follows the recurrence w_{m+1} = w_m r_m, r_{m+1} = r_m
// exp(-2 c omega^2 dtau^2), restarted from exp() every 32 shifts so that
// the rounding of the products stays below 1e-13 of the weight; no
// exponential per pair. The cost is O(periods x shifts x points within a
// window) and the scratch O(points + shifts).
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_WWZ_H
#define TALVO_ANALYSIS_WWZ_H

#include "../numeric/arrays.h"
#include "histogram.h"
#include "outcome.h"
#include "red_noise.h"

namespace talvo {

// The points: n times, strictly increasing, and their values. The grid:
// J angular frequencies, T shifts in increasing order, the weights' decay
// c.
struct UnevenSeries {
  const double *time;
  const double *value;
  index_t n;
};

struct WwzGrid {
  const double *omega;
  index_t J;
  const double *tau;
  index_t T;
  double c;
};

// The results, each T x J column-major (shift m of period j at j T + m);
// coef interleaved (re, im) pairs, as R holds a complex matrix; weight the
// window's sum of weights (its peak weight 1), which says how much of the
// window the points fill. A shift whose window holds no point, or whose
// fit is singular (fewer than three points in effect), has N_eff and
// weight as they are and NaN elsewhere.
struct WwzOutput {
  double *wwz, *amplitude, *coef, *n_eff, *weight;
};

// Outcome::done, or no_memory with every output NaN.
Outcome wwz_transform(const UnevenSeries &s, const WwzGrid &g,
                      const WwzOutput &out);

// x[0 ... n-1] := stationary AR(1) noise of standard deviation sd and
// persistence time `persistence` on the times t (the notes' uneven AR(1),
// Robinson 1977): x_0 = sd e_0, x_i = phi_i x_{i-1} + sd sqrt(1 - phi_i^2)
// e_i, phi_i = exp(-(t_i - t_{i-1}) / persistence). persistence 0 gives
// white noise.
void uneven_red_noise(const double *t, index_t n, double persistence, double sd,
                      NormalSource &noise, double *x);

// The Monte-Carlo test: nsim surrogates of uneven_red_noise on the
// series' times, each centred as the data were (its mean or, with
// detrend, its least-squares line in time removed), transformed on the
// grid. outside (T x J, nonzero outside the cone) says which coefficients
// count. point[j] := the level quantile over the surrogates' coefficients
// outside the cone of the WWZ at period j; mean[j] := the level quantile
// of the surrogates' time average of WWA^2 over those coefficients (NaN
// for a period with none). The monitor is told after each surrogate.
// Outcome::done, or no_memory or stopped with point and mean all NaN.
// Where counts and mean_counts are given, the loop's histograms (J sets of
// wwz_histogram() and of wwz_power_histogram(), of the WWZ and of the time
// average of WWA^2 over sd^2) are added to them once it is done, so that
// the counts of runs in parts merge exactly (histogram.h): the quantiles
// of the merged counts are point and, times sd^2, mean.
struct WwzNull {
  double persistence, sd, level;
  index_t nsim;
  bool detrend;
  const int *outside;
  double *counts = nullptr, *mean_counts = nullptr;
};

// The WWZ in log over [ln 1e-8, ln 1e5], bins of 0.0037; the time average
// of WWA^2 over the variance in log over [ln 1e-12, ln 1e4].
inline Histogram wwz_histogram() { return Histogram(-18.42, 11.52, 8192, true); }
inline Histogram wwz_power_histogram() {
  return Histogram(-27.64, 9.22, 8192, true);
}

Outcome wwz_red_noise_quantiles(const UnevenSeries &times, const WwzGrid &g,
                                const WwzNull &q, NormalSource &noise,
                                LoopMonitor &monitor, double *point,
                                double *mean);

}  // namespace talvo

#endif
