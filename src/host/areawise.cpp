// The .External entries of the area-wise test: the patches of a mask, and
// the critical area from surrogates fed by R's random numbers, which an
// interrupt stops.
//
// R's error() jumps over C++ frames: each entry checks its arguments and
// allocates (and protects) its result first, runs the numerics in a
// function whose scratch is released when it returns, and only then
// reports a failure to R.
#include <climits>
#include <cmath>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../analysis/areawise.h"
#include "arguments.h"
#include "r_entry.h"
#include "r_histograms.h"
#include "r_list.h"
#include "r_monitor.h"
#include "r_normal.h"

namespace talvo {
namespace {

// Per scale the area of a coefficient, and the zero-based rows first ...
// last outside the cone (first > last where there are none).
struct Plane {
  const double *cell;
  const int *first, *last;
};

Plane plane_args(const EntryArgs &in, R_xlen_t J, index_t n) {
  const SEXP cell = in.vector("cell", REALSXP, J, "a finite double per scale");
  const SEXP first = in.vector("first", INTSXP, J, "an R integer per scale");
  const SEXP last = in.vector("last", INTSXP, J, "an R integer per scale");
  for (R_xlen_t j = 0; j < J; ++j) {
    in.need(std::isfinite(REAL(cell)[j]) && REAL(cell)[j] > 0.0, "cell",
            "a positive finite double per scale");
    in.need(INTEGER(first)[j] >= 0 && INTEGER(first)[j] <= n, "first",
            "a row per scale from 0 to n");
    in.need(INTEGER(last)[j] >= -1 && INTEGER(last)[j] < n, "last",
            "a row per scale from -1 to n - 1");
  }
  return Plane{REAL(cell), INTEGER(first), INTEGER(last)};
}

Outcome run_critical_area(index_t n, const Grid &grid,
                          const AreaDesign &design, SEXP token,
                          const Reporting &r, double *critical) {
  RNormal noise;
  RLoopMonitor monitor(token, nullptr, r.report, r.every);
  return critical_area(n, grid, design, noise, monitor, critical);
}

index_t run_labels(const int *mask, index_t n, index_t J, int *label) {
  return label_patches(mask, n, J, label);
}

}  // namespace
}  // namespace talvo

// list(label, area, cut): the patches of the logical n x J matrix mask,
// label an integer n x J matrix (0 outside them, else the patch's number
// from 1), area per patch the sum of cell[j] over its coefficients, cut
// whether it has a coefficient outside the rows first[j] ... last[j]
// (zero-based) of its scale.
TALVO_R_ENTRY SEXP patches_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"mask", "cell", "first", "last"};
  const EntryArgs in(args, "patches_call", names);
  const SEXP mask = in["mask"];
  in.need(TYPEOF(mask) == LGLSXP && Rf_isMatrix(mask), "mask",
          "a logical matrix");
  const index_t n = Rf_nrows(mask), J = Rf_ncols(mask);
  in.need(n * J / 2 < INT_MAX, "mask", "a matrix of fewer than 2^32 values");
  const Plane plane = plane_args(in, J, n);
  SEXP label = PROTECT(Rf_allocMatrix(INTSXP, static_cast<int>(n),
                                      static_cast<int>(J)));
  const index_t count = run_labels(LOGICAL(mask), n, J, INTEGER(label));
  if (count < 0) {
    UNPROTECT(1);
    report(Outcome::no_memory, "patches_call", "the patches");
  }
  SEXP area = PROTECT(Rf_allocVector(REALSXP, count));
  SEXP cut = PROTECT(Rf_allocVector(LGLSXP, count));
  double *a = REAL(area);
  int *c = LOGICAL(cut);
  for (index_t p = 0; p < count; ++p) {
    a[p] = 0.0;
    c[p] = FALSE;
  }
  const int *l = INTEGER(label);
  for (index_t j = 0; j < J; ++j)
    for (index_t t = 0; t < n; ++t) {
      const int p = l[t + j * n];
      if (p == 0) continue;
      a[p - 1] += plane.cell[j];
      if (t < plane.first[j] || t > plane.last[j]) c[p - 1] = TRUE;
    }
  SEXP out = named_list({{"label", label}, {"area", area}, {"cut", cut}});
  UNPROTECT(3);
  return out;
}

// The histogram of the areas of the patches wholly outside the cone of
// nsim surrogates, AR(1) of lag-1 alpha or the phase-randomised ones of
// series (see AreaDesign), from which the critical area is read:
// area_histogram()'s bins x 1 counts (r_histograms.h). nfft is the
// transforms' FFT length (0: the smallest power of two >= n); report(done),
// where it is a function, is called every `every` surrogates.
TALVO_R_ENTRY SEXP criticalarea_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {
      "n",      "dt",   "omega0", "scales",    "power", "nfft",  "alpha",
      "series", "nsim", "level",  "threshold", "cell",  "first", "last",
      "every",  "report"};
  const EntryArgs in(args, "criticalarea_call", names);
  const index_t n = in.whole_number(
      "n", 1, 1 << 30, "a single whole number from 1 to 2^30 (an R integer)");
  const double dt = in.positive_number("dt");
  const double omega0 = in.positive_number("omega0");
  const SEXP scales = in.positive_numbers("scales");
  const R_xlen_t J = XLENGTH(scales);
  const int power = in.whole_number(
      "power", -3, 3, "a single whole number from -3 to 3 (an R integer)");
  const int nfft = in.fft_length("nfft", n);
  const double alpha =
      in.number("alpha", std::nextafter(-1.0, 0.0), std::nextafter(1.0, 0.0),
                "a single number in (-1, 1)");
  const SEXP series = in["series"];
  in.need(Rf_isNull(series) ||
              (TYPEOF(series) == REALSXP && XLENGTH(series) == n),
          "series", "NULL or n doubles");
  const int nsim = in.whole_number("nsim", 1, INT_MAX,
                                   "a single whole number of 1 or more (an R "
                                   "integer)");
  const double level = in.number("level", 0.0, 1.0, "a single number in (0, 1)");
  in.need(level > 0.0 && level < 1.0, "level", "a single number in (0, 1)");
  const SEXP threshold =
      in.vector("threshold", REALSXP, J, "a finite double per scale");
  for (R_xlen_t j = 0; j < J; ++j)
    in.need(std::isfinite(REAL(threshold)[j]), "threshold",
            "a finite double per scale");
  const Plane plane = plane_args(in, J, n);
  const Reporting r = reporting_args(in);
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP out = PROTECT(counts_matrix(area_histogram(), 1));
  Grid grid{dt, Morlet{omega0}, REAL(scales), J, power};
  grid.fft_length = nfft;
  AreaDesign design{alpha,
                          1.0,
                          level,
                          nsim,
                          REAL(threshold),
                          plane.cell,
                          plane.first,
                          plane.last,
                          Rf_isNull(series) ? nullptr : REAL(series)};
  design.counts = REAL(out);
  double critical = 0.0;  // the loop's own quantile, which the counts make
                          // redundant
  GetRNGstate();
  const Outcome outcome =
      run_critical_area(n, grid, design, token, r, &critical);
  PutRNGstate();
  UNPROTECT(2);
  report(outcome, "criticalarea_call", "the critical area", token);
  return out;
}
