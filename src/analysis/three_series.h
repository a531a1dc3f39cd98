// Three series: the partial and the multiple wavelet coherence of a
// response y with two drivers x and z, and their Monte-Carlo significance.
//
// From the coherence's smoothing S (see coherence.h) of the three pairs,
// the smoothed products P_a = S(|W_a|^2 / s) and C_ab = S(W_a W_b* / s),
// and the smoothed coherencies g_ab = C_ab / sqrt(P_a P_b), the measures
// of Mihanovic, Orlic & Pasaric (2009, J. Mar. Syst. 78) and Ng & Chan
// (2012, J. Atmos. Oceanic Technol. 29), in the form:
//   partial  |g_yx - g_yz g_xz*|^2 / ((1 - |g_yz|^2) (1 - |g_xz|^2)),
//            its phase Arg(g_yx - g_yz g_xz*);
//   multiple (|g_yx|^2 + |g_yz|^2 - 2 Re(g_yx g_xz g_yz*)) / (1 - |g_xz|^2).
// Both lie in [0, 1] because the 3 x 3 matrix of the smoothed products is
// a sum of outer products with non-negative weights, hence positive
// semi-definite: they are the squared correlation of two residuals and a
// multiple R^2 (three_series.cpp derives them).
//
// The significance as for the coherence: triples of independent AR(1)
// surrogates with the three series' lag-1 coefficients, transformed and
// smoothed the same way, and per scale the level-quantile of each measure
// over the coefficients a mask admits.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_THREE_SERIES_H
#define TALVO_ANALYSIS_THREE_SERIES_H

#include "coherence.h"

namespace talvo {

// The measure an analysis writes.
enum class ThreeMeasure { partial, multiple };

// n x J column-major outputs, [j * n + t]: the measure (the partial
// coherence of y with x given z, or the multiple coherence of y with x and
// z), for the partial coherence its phase (radians, in (-pi, pi]; not
// written for the multiple), and whether the measure exceeds the scale's
// threshold (R's logical values).
struct ThreeSeriesOut {
  ThreeMeasure measure;
  double *value, *phase;
  int *mask;
};

// The measure of the series y, x and z (n values each, centred, of a size
// whose transforms stay finite) on the grid g (energy normalisation), its
// mask against threshold[0 ... J-1] (never where that is NaN), into out.
// Each scale's three columns of the transforms are made when the
// smoothing reaches them and dropped once it has passed: no n x J
// transform is ever held. Outcome::done, no_memory (out then holds NaN and
// a mask all false) or overflow (a transform was not finite).
Outcome series_three_coherence(const double *y, const double *x,
                               const double *z, index_t n, const Grid &g,
                               double voices, const double *threshold,
                               ThreeSeriesOut out);

struct TripleDesign {
  double lag1_y, lag1_x, lag1_z;  // AR(1) coefficients, |lag1| < 1
  index_t triples;                // number of surrogate triples
  double level;                   // quantile, 0 < level < 1
  const int *mask;                // n x J column-major, non-zero: reduced there
};

// Per scale the level-quantiles of the partial and of the multiple
// coherence of AR(1) surrogate triples of length n on the grid g, over the
// coefficients the mask admits, into partial[0 ... J-1] and
// multiple[0 ... J-1] (NaN for a scale with none admitted, and for all
// scales when the loop did not run to its end). Each triple draws n
// deviates for y, then n for x, then n for z: red_noise() of unit variance,
// its mean then removed; its transforms are made a scale at a time, as
// series_three_coherence() makes them. The monitor is told after every
// triple.
// Where partial_average and multiple_average are given, the same triples
// give per scale the level-quantile of each measure averaged over the
// admitted coefficients, into them (NaN as for the pointwise levels), as
// coherence_thresholds() gives the pair's.
Outcome three_series_thresholds(index_t n, const Grid &g, double voices,
                                const TripleDesign &design, NormalSource &noise,
                                LoopMonitor &monitor, double *partial,
                                double *multiple,
                                double *partial_average = nullptr,
                                double *multiple_average = nullptr);

}  // namespace talvo

#endif
