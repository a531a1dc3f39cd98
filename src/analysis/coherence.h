// Wavelet coherence of two series and its Monte-Carlo significance.
//
// With W_x, W_y the transforms of two series on one grid (energy
// normalisation, power 1) and a the dilation of a scale, the coherence of
// Torrence & Webster (1999), in the form of Grinsted, Moore & Jevrejeva
// (2004), is
//   R^2 = |S(W_x W_y* / a)|^2 / (S(|W_x|^2 / a) S(|W_y|^2 / a)),
// its phase the argument of S(W_x W_y* / a). S smooths first in time, at
// each scale with the Gaussian exp(-t^2 / (2 a^2)) (the Morlet wavelet's own
// envelope), then across scales with a boxcar 0.6 octaves wide. The time
// smoothing is a product in the Fourier domain with the library's FFT; the
// series is zero outside its n samples, so near the ends the Gaussian sees
// fewer of them, in the numerator and the denominator alike.
//
// The significance: pairs of AR(1) surrogates with the two series' lag-1
// coefficients, each transformed by the engine, smoothed and reduced at
// once to a histogram of R^2 per scale over the coefficients that a mask
// admits (those outside the cone of influence); the level's quantile of
// each scale's histogram is its threshold. No surrogate's transform is
// kept beyond its own turn of the loop, and no thread is started: the
// random numbers and the report of progress come from the caller.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_COHERENCE_H
#define TALVO_ANALYSIS_COHERENCE_H

#include <algorithm>
#include <cstddef>

#include "../numeric/arrays.h"
#include "../wavelet/engine.h"
#include "histogram.h"
#include "outcome.h"
#include "red_noise.h"

namespace talvo {

// Output of the coherence: R^2 and phase (radians, in (-pi, pi]) at time t
// and scale j at [j * n + t], column-major.
struct CoherenceOut {
  double *rsq, *phase;
};

// The coherence of the transforms wx, wy (n time points, the scales of g)
// into out, the coefficients where they lie (time t of scale j at
// t * step + j * column, see ComplexView); voices is the number of scales per
// octave, which sets the boxcar's width in scales. False after an allocation
// failure (out then holds NaN).
bool wavelet_coherence(ComplexView<const double> wx,
                       ComplexView<const double> wy, index_t n, const Grid &g,
                       double voices, CoherenceOut out);

// The same from the two series themselves, x[0 ... n-1] and y[0 ... n-1]
// (centred, of a size whose transforms stay finite), and into mask (n x J,
// R's logical values) whether R^2 exceeds the scale's threshold[j] (never
// where that is NaN): each scale's two columns are made when the smoothing
// reaches them and dropped once smoothed, so neither n x J transform is
// ever held. Outcome::done, no_memory (out then holds NaN) or overflow (a
// transform was not finite).
Outcome series_coherence(const double *x, const double *y, index_t n,
                         const Grid &g, double voices, const double *threshold,
                         CoherenceOut out, int *mask);

// Output of the cross-wavelet transform, column-major n x J: W_x W_y* as
// R's complex matrix (interleaved re, im), its modulus, its argument and
// whether the modulus exceeds the scale's threshold (R's logical values).
struct CrossOut {
  double *cross, *power, *phase;
  int *mask;
};

// W_x W_y* of the transforms of x[0 ... n-1] and y[0 ... n-1] on the grid
// g, a scale at a time into out, its mask against threshold[0 ... J-1].
// Outcome::done, no_memory or overflow (a value was not finite).
Outcome series_cross_wavelet(const double *x, const double *y, index_t n,
                             const Grid &g, const double *threshold,
                             CrossOut out);

// The four smoothed quantities of one scale, n values each: the real and
// imaginary part of S(W_x W_y* / a), S(|W_x|^2 / a) and S(|W_y|^2 / a).
struct Smoothed {
  const double *cre, *cim, *p, *q;
};

// Where a smoothing of a pair finds the columns of its two transforms when
// they are made a scale at a time rather than held whole: columns(k, x, y)
// points x and y at scale k's two columns, valid until the next call.
class PairColumnSource {
 public:
  virtual void columns(index_t k, ComplexView<const double> *x,
                       ComplexView<const double> *y) = 0;

 protected:
  ~PairColumnSource() = default;
};

// The coherence's smoothing of one pair of transforms, scale by scale, for
// analyses that combine the smoothed products of several pairs. With keep,
// the kernels of all scales are made once by prepare() (for many runs on
// one grid); without, each scale's when it is reached.
class PairSmoothing {
 public:
  // The bytes that hold the smoother itself (its arrays are on the heap).
  static constexpr std::size_t kStorage = 1536;

  PairSmoothing();
  PairSmoothing(const PairSmoothing &) = delete;
  PairSmoothing &operator=(const PairSmoothing &) = delete;
  ~PairSmoothing();
  // False after an allocation failure. Without autos only the cross
  // product is smoothed (half the work), and the p and q of at() are null.
  // With fast, the smoothing of the loops over surrogates: the same
  // kernels and boxcar to rounding, not bit for bit (the boxcar as a
  // running sum over scales). With share, the time smoothing (its buffers,
  // plans and kernels) of another smoothing prepared on the same n, grid
  // and keep, which the two then use in turn, a scale at a time.
  bool prepare(index_t n, const Grid &g, double voices, bool keep,
               bool autos = true, bool fast = false,
               PairSmoothing *share = nullptr);
  // Scale j's smoothed quantities of wx and wy, for j = 0, 1, ..., J-1 in
  // order (a new run starts at 0); valid until the next call.
  Smoothed at(index_t j, ComplexView<const double> wx,
              ComplexView<const double> wy);
  // The same with the columns from a source, asked for once each and in
  // order of scale: by at(j), those of the scales up to j + reach().
  Smoothed at(index_t j, PairColumnSource &columns);
  // The boxcar's half-width in scales (from 0, at most J - 1), once
  // prepared.
  index_t reach() const;

 private:
  alignas(std::max_align_t) unsigned char storage_[kStorage];
};

// Whether a loop over surrogates on the grid whose smoothings of `pairs`
// pairs each keep the time kernels' spectra of all its scales (prepare()'s
// keep) holds at most 32 MiB of them.
bool keep_kernels(index_t n, const Grid &g, index_t pairs = 1);

// The histogram of a measure in [0, 1] (R^2 and its kin) per scale: 2048
// bins, 16 KiB of counts that stay in cache while a scale is reduced. A
// quantile is interpolated linearly inside its bin: exact to within
// 1 / 2048 = 5e-4 for any distribution, far closer for a smooth one, and
// far inside the sampling error of a few hundred surrogates.
inline Histogram unit_histogram() { return Histogram(0.0, 1.0, 2048, false); }

// Adds value(t) of the admitted time points t = 0 ... n-1 to the set `set`
// of the histogram h, and returns their sum. Neighbours in time mostly
// share a bin, so a run of them is added at once rather than each through
// a store and a reload of the same bin.
template <class Value>
double count_bins(Value &&value, const int *admit, index_t n, Histogram &h,
                  index_t set) {
  double *count = h.counts(set);
  index_t bin = 0;
  double run = 0.0, sum = 0.0;
  for (index_t t = 0; t < n; ++t) {
    if (!admit[t]) continue;
    const double r = value(t);
    sum += r;
    const index_t b = h.bin(r);
    if (b != bin) {
      count[bin] += run;
      bin = b;
      run = 0.0;
    }
    run += 1.0;
  }
  count[bin] += run;
  return sum;
}

// x[0 ... n-1] less its mean: the analysed series are centred before their
// transforms, and so are the surrogates.
void remove_mean(double *x, index_t n);

class PatchAreas;  // areawise.h

// With it, each pair's coherence is tested at the given thresholds per
// scale and its patches added to the areas (areawise.h): a coefficient of
// scale j covers cell[j], the rows first[j] ... last[j] are outside the
// cone.
struct AreaPass {
  PatchAreas *areas;
  const double *threshold, *cell;
  const int *first, *last;
};

struct SurrogateDesign {
  double lag1_x, lag1_y;  // AR(1) coefficients, |lag1| < 1
  index_t pairs;          // number of surrogate pairs
  double level;           // quantile, 0 < level < 1
  const int *mask;        // n x J column-major, non-zero: reduced there
  // Given (n values each), the pairs are the two series' Fourier
  // phase-randomised surrogates, drawn independently, instead of AR(1).
  const double *series_x = nullptr, *series_y = nullptr;
  const AreaPass *area = nullptr;
  // Where given, the counts of the two histograms of unit_histogram() (J
  // sets each: R^2 per scale, and its averages) are added there at the
  // end, for merging with other runs'.
  double *counts = nullptr, *average_counts = nullptr;
};

// Per scale the level-quantile of R^2 of AR(1) surrogate pairs of length n
// on the grid g, over the coefficients the mask admits, into
// threshold[0 ... J-1] (NaN for a scale with none admitted, and for all
// scales when the loop did not run to its end). Each pair draws n deviates
// for its first series, then n for its second: red_noise() of unit
// variance (coherence does not depend on it), or each series' phase
// randomisation, its mean then removed. The
// monitor is told after every pair. Outcome::done, no_memory or stopped.
// Where average_threshold is given, the same pairs give per scale the
// level-quantile of their R^2 averaged over the admitted coefficients, into
// average_threshold[0 ... J-1] (NaN as for threshold).
Outcome coherence_thresholds(index_t n, const Grid &g, double voices,
                             const SurrogateDesign &design, NormalSource &noise,
                             LoopMonitor &monitor, double *threshold,
                             double *average_threshold = nullptr);

}  // namespace talvo

#endif
