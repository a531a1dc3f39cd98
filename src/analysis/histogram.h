// Histograms of a statistic per scale, from which the Monte-Carlo loops
// read their quantiles: sets of `bins` counts over [lo, hi], of the value
// itself or of its natural logarithm. A value outside the range falls into
// the end bin on its side, so every value is counted.
//
// The counts are whole numbers below 2^53 held as doubles: their sums are
// exact in any order.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_HISTOGRAM_H
#define TALVO_ANALYSIS_HISTOGRAM_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "../numeric/arrays.h"

namespace talvo {

// Where the level quantile of the counts count[0 ... bins-1] (total in all)
// lies, in bins from the first bin's lower edge: inside the bin where the
// cumulative count passes level * total, linearly, and bins when it never
// does.
inline double histogram_position(const double *count, index_t bins,
                                 double total, double level) {
  const double want = level * total;
  double below = 0.0;
  for (index_t b = 0; b < bins; ++b) {
    if (below + count[b] >= want && count[b] > 0.0)
      return static_cast<double>(b) + (want - below) / count[b];
    below += count[b];
  }
  return static_cast<double>(bins);
}

class Histogram {
 public:
  Histogram(double lo, double hi, index_t bins, bool log)
      : lo_(lo), hi_(hi), bins_(bins), log_(log) {}

  // Counts for `sets` histograms, all zero. False after an allocation
  // failure (its message printed).
  bool allocate(index_t sets) {
    if (!counts_.allocate(sets * bins_)) return false;
    std::fill(counts_.data(), counts_.data() + sets * bins_, 0.0);
    return true;
  }

  double *counts(index_t set) { return counts_.data() + set * bins_; }

  double lo() const { return lo_; }
  double hi() const { return hi_; }
  index_t bins() const { return bins_; }
  bool log() const { return log_; }

  // Adds the counts of the first `sets` sets to out[0 ... sets * bins - 1],
  // set after set: a run's histograms leave it so that several runs can be
  // merged (the counts are whole numbers, so any order of the sums gives
  // the same bits).
  void add_counts(index_t sets, double *out) const {
    const double *c = counts_.data();
    for (index_t k = 0; k < sets * bins_; ++k) out[k] += c[k];
  }

  // The bin of a value (of its logarithm for a log histogram); NaN and
  // values below lo fall into the first.
  index_t bin(double value) const {
    const double v = log_ ? std::log(value) : value;
    const double at = (v - lo_) / (hi_ - lo_) * static_cast<double>(bins_);
    if (!(at > 0.0)) return 0;
    if (at >= static_cast<double>(bins_)) return bins_ - 1;
    return static_cast<index_t>(at);
  }

  void add(index_t set, double value) { counts(set)[bin(value)] += 1.0; }

  // The level quantile of the set: linear inside the bin where the
  // cumulative count passes level times the total (linear in the logarithm
  // for a log histogram); NaN for a set that holds no values.
  double quantile(index_t set, double level) {
    const double *count = counts(set);
    double total = 0.0;
    for (index_t b = 0; b < bins_; ++b) total += count[b];
    if (!(total > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double at =
        lo_ + (hi_ - lo_) * position(count, total, level) /
                  static_cast<double>(bins_);
    return log_ ? std::exp(at) : at;
  }

 private:
  double position(const double *count, double total, double level) const {
    return histogram_position(count, bins_, total, level);
  }

  double lo_, hi_;
  index_t bins_;
  bool log_;
  Vector counts_;
};

}  // namespace talvo

#endif
