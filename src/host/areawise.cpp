// The .Call entries of the area-wise test: the patches of a mask, and the
// critical area from surrogates fed by R's random numbers, interruptible.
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

#include "../wavelet/areawise.h"
#include "r_entry.h"
#include "r_list.h"
#include "r_normal.h"

namespace talvo {
namespace {

void need(bool ok, const char *name, const char *what) {
  if (!ok) Rf_error("`%s` must be %s", name, what);
}

bool doubles(SEXP x, R_xlen_t length) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) != length) return false;
  for (R_xlen_t i = 0; i < length; ++i)
    if (!std::isfinite(REAL(x)[i])) return false;
  return true;
}

bool rows(SEXP first, SEXP last, R_xlen_t J, index_t n) {
  if (TYPEOF(first) != INTSXP || TYPEOF(last) != INTSXP ||
      XLENGTH(first) != J || XLENGTH(last) != J)
    return false;
  for (R_xlen_t j = 0; j < J; ++j)
    if (INTEGER(first)[j] < 0 || INTEGER(first)[j] > n ||
        INTEGER(last)[j] < -1 || INTEGER(last)[j] >= n)
      return false;
  return true;
}

void check_interrupt(void *) { R_CheckUserInterrupt(); }

// Ends the loop at the next surrogate after an interrupt from the user;
// R_ToplevelExec keeps R's jump from crossing the loop's frames.
class InterruptMonitor : public PairMonitor {
 public:
  bool proceed(index_t, index_t) override {
    if (R_ToplevelExec(check_interrupt, nullptr)) return true;
    interrupted = true;
    return false;
  }
  bool interrupted = false;
};

LoopEnd run_critical_area(index_t n, const Grid &grid,
                          const AreaDesign &design, bool *interrupted,
                          double *critical) {
  RNormal noise;
  InterruptMonitor monitor;
  const LoopEnd end = critical_area(n, grid, design, noise, monitor, critical);
  *interrupted = monitor.interrupted;
  return end;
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
TALVO_R_ENTRY SEXP patches_call(SEXP mask, SEXP cell, SEXP first, SEXP last) {
  using namespace talvo;
  need(TYPEOF(mask) == LGLSXP && Rf_isMatrix(mask), "mask",
       "a logical matrix");
  const index_t n = Rf_nrows(mask), J = Rf_ncols(mask);
  need(n * J / 2 < INT_MAX, "mask", "a matrix of fewer than 2^32 values");
  need(doubles(cell, J), "cell", "a finite area per column");
  need(rows(first, last, J, n), "first", "rows of the matrix, one per column");
  SEXP label = PROTECT(Rf_allocMatrix(INTSXP, static_cast<int>(n),
                                      static_cast<int>(J)));
  const index_t count = run_labels(LOGICAL(mask), n, J, INTEGER(label));
  if (count < 0) {
    UNPROTECT(1);
    Rf_error("talvo could not find the patches: memory could not be had");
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
      a[p - 1] += REAL(cell)[j];
      if (t < INTEGER(first)[j] || t > INTEGER(last)[j]) c[p - 1] = TRUE;
    }
  SEXP out = named_list({{"label", label}, {"area", area}, {"cut", cut}});
  UNPROTECT(3);
  return out;
}

// The critical area (NA when no patch was found) of nsim surrogates, AR(1)
// of lag-1 alpha or the phase-randomised ones of series: see AreaDesign.
// nfft is the transforms' FFT length (0: the smallest power of two >= n).
TALVO_R_ENTRY SEXP criticalarea_call(SEXP n_, SEXP dt, SEXP omega0,
                                     SEXP scales, SEXP power, SEXP nfft,
                                     SEXP alpha, SEXP series, SEXP nsim,
                                     SEXP level, SEXP threshold, SEXP cell,
                                     SEXP first, SEXP last) {
  using namespace talvo;
  need(TYPEOF(n_) == INTSXP && XLENGTH(n_) == 1 && INTEGER(n_)[0] >= 1, "n",
       "a single positive integer");
  const index_t n = INTEGER(n_)[0];
  need(doubles(dt, 1) && REAL(dt)[0] > 0.0, "dt", "a positive number");
  need(doubles(omega0, 1) && REAL(omega0)[0] > 0.0, "omega0",
       "a positive number");
  need(TYPEOF(scales) == REALSXP && XLENGTH(scales) >= 1, "scales",
       "positive scales");
  const R_xlen_t J = XLENGTH(scales);
  need(doubles(scales, J), "scales", "positive scales");
  need(TYPEOF(power) == INTSXP && XLENGTH(power) == 1 &&
           std::abs(INTEGER(power)[0]) <= 3,
       "power", "a whole number from -3 to 3");
  need(TYPEOF(nfft) == INTSXP && XLENGTH(nfft) == 1 &&
           (INTEGER(nfft)[0] == 0 ||
            (INTEGER(nfft)[0] >= n &&
             (INTEGER(nfft)[0] & (INTEGER(nfft)[0] - 1)) == 0)),
       "nfft", "0 or a power of two not below the series' length");
  need(doubles(alpha, 1) && std::fabs(REAL(alpha)[0]) < 1.0, "lag1",
       "a number in (-1, 1)");
  need(Rf_isNull(series) || doubles(series, n), "series",
       "NULL or n finite values");
  need(TYPEOF(nsim) == INTSXP && XLENGTH(nsim) == 1 && INTEGER(nsim)[0] >= 1,
       "nsim", "a positive whole number");
  need(doubles(level, 1) && REAL(level)[0] > 0.0 && REAL(level)[0] < 1.0,
       "level", "a number in (0, 1)");
  need(doubles(threshold, J), "threshold", "a finite threshold per scale");
  need(doubles(cell, J), "cell", "a finite area per scale");
  need(rows(first, last, J, n), "first", "rows of the series, one per scale");
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 1));
  Grid grid{REAL(dt)[0], REAL(omega0)[0], REAL(scales), J, INTEGER(power)[0]};
  grid.fft_length = INTEGER(nfft)[0];
  const AreaDesign design{REAL(alpha)[0],
                          1.0,
                          REAL(level)[0],
                          INTEGER(nsim)[0],
                          REAL(threshold),
                          REAL(cell),
                          INTEGER(first),
                          INTEGER(last),
                          Rf_isNull(series) ? nullptr : REAL(series)};
  bool interrupted = false;
  GetRNGstate();
  const LoopEnd end =
      run_critical_area(n, grid, design, &interrupted, REAL(out));
  PutRNGstate();
  UNPROTECT(1);
  if (end == LoopEnd::no_memory)
    Rf_error(
        "talvo could not compute the critical area: memory could not be had");
  if (end == LoopEnd::stopped && interrupted)
    Rf_error("the Monte-Carlo loop was interrupted");
  if (std::isnan(REAL(out)[0])) REAL(out)[0] = NA_REAL;
  return out;
}
