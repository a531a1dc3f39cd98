// Area-wise significance (Maraun, Kurths and Holschneider 2007, "Nonstationary
// Gaussian processes in wavelet domain: synthesis, estimation, and
// significance testing", Phys. Rev. E 75, 016707).
//
// The pointwise test's significant coefficients form patches in the time x
// scale plane. Under the null hypothesis their extent is set by the
// reproducing kernel: about one dilation a in time and 1 / omega0 in
// log-scale (|rho|^2 is exp(-tau^2 / 2) in tau = t / a and about
// exp(-(omega0 d)^2 / 2) in d = ln(s1 / s2)). Measured in those units (a
// coefficient of scale j covers dt / a_j by omega0 ln 2 / voices), the
// areas of noise patches have one distribution at every scale, and one
// critical area serves the whole plane: the level quantile of the areas of
// the patches of surrogates under the same background at the same
// pointwise thresholds. A patch survives when its area exceeds it.
//
// Patches are 4-connected (neighbours in time at one scale, or at one time
// in neighbouring scales). Only those wholly outside the cone of influence
// enter the null distribution; a patch of the data that reaches into the
// cone is measured as it stands, and the caller flags it.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_AREAWISE_H
#define TALVO_ANALYSIS_AREAWISE_H

#include "../numeric/arrays.h"
#include "../wavelet/engine.h"
#include "histogram.h"
#include "outcome.h"
#include "red_noise.h"

namespace talvo {

// The areas of the patches wholly outside the cone of many planes of n x J
// coefficients, gathered in a histogram (log-binned, 0.34% per bin, from
// 1e-6 to 1e6 kernel areas, exp(-13.8155) to exp(13.8155)), and their
// quantiles.
inline Histogram area_histogram() {
  return Histogram(-13.8155, 13.8155, 8192, true);
}

class PatchAreas {
 public:
  // Room for one plane's mask and its flood. False after an allocation
  // failure.
  bool prepare(index_t n, index_t J);
  // The mask of the next plane, column-major (t + j n): set it non-zero
  // where the coefficient is significant, then add() it.
  int *mask() const { return reinterpret_cast<int *>(mask_.data()); }
  // Adds the areas of the mask's patches that lie wholly within the rows
  // first[j] ... last[j] of each scale j, a coefficient of scale j
  // covering cell[j]; the mask is cleared.
  void add(const double *cell, const int *first, const int *last);
  // The level quantile of the areas added, NaN when there were none.
  double quantile(double level) { return areas_.quantile(0, level); }
  // Adds the counts of the areas' histogram (area_histogram()) to out, for
  // merging with other runs'.
  void add_counts(double *out) const { areas_.add_counts(1, out); }

 private:
  index_t n_ = 0, J_ = 0;
  Vector mask_, stack_;
  Histogram areas_ = area_histogram();
};

// label[t + j n] := the number, from 1, of the patch of the non-zero
// entries of the n x J column-major mask that holds (t, j), 0 where the
// mask is 0. Returns the number of patches, -1 after an allocation failure
// (label then undefined).
index_t label_patches(const int *mask, index_t n, index_t J, int *label);

// The surrogates and the plane of the area-wise test: per scale j the
// pointwise threshold of |W|^2, the area cell[j] of one coefficient, and
// the rows first[j] ... last[j] outside the cone; AR(1) surrogates of
// alpha and sd, or with series (n values) its Fourier phase-randomised
// ones.
struct AreaDesign {
  double alpha, sd, level;
  index_t nsim;
  const double *threshold, *cell;
  const int *first, *last;
  const double *series;
  // Where given, the counts of area_histogram() are added there at the
  // end, for merging with other runs'.
  double *counts = nullptr;
};

// critical := the level quantile of the areas of the patches wholly
// outside the cone of nsim surrogates of n values transformed on grid;
// NaN when they had none. The monitor is told after each surrogate.
// Outcome::done, no_memory or stopped.
Outcome critical_area(index_t n, const Grid &grid, const AreaDesign &design,
                      NormalSource &noise, LoopMonitor &monitor,
                      double *critical);

}  // namespace talvo

#endif
