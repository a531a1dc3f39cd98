// The .External entries of the analyses: the Monte-Carlo significance
// test, which R's own normal generator feeds so that set.seed() reproduces
// a run, and the binned power of a picture.
//
// R's error() would jump over C++ destructors, so each entry checks its
// arguments and allocates and protects its result first, runs the
// numerics in a function of their own (their scratch is gone when it
// returns), and only then reports a failure. R's functions check the
// arguments for the user; the checks here keep a direct call from reading
// out of bounds.
#include <R.h>
#include <R_ext/Random.h>
#include <Rinternals.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "../analysis/aggregate.h"
#include "../analysis/surrogates.h"
#include "arguments.h"
#include "r_entry.h"
#include "r_histograms.h"
#include "r_monitor.h"
#include "r_normal.h"

namespace talvo {
namespace {

// The loop with every C++ object it needs; all of them are gone when it
// returns.
Outcome run_red_noise(index_t n, const Grid &grid, const QuantileRequest &q,
                      SEXP token, const Reporting &r, double *quantile) {
  RNormal noise;
  RLoopMonitor monitor(token, nullptr, r.report, r.every);
  return red_noise_quantiles(n, grid, q, noise, monitor, quantile);
}

// out[k] := the level quantile of set k of the counts, shaped as h; NA
// where a set is empty.
Outcome read_quantiles(const double *counts, Histogram h, index_t sets,
                       double level, double *out) {
  if (!h.allocate(sets)) return Outcome::no_memory;
  std::copy(counts, counts + sets * h.bins(), h.counts(0));
  for (index_t k = 0; k < sets; ++k) {
    out[k] = h.quantile(k, level);
    if (std::isnan(out[k])) out[k] = NA_REAL;
  }
  return Outcome::done;
}

}  // namespace
}  // namespace talvo

// rednoisequantiles(n, dt, omega0, scales, power, alpha, sd, nsim, level,
// first, last, reference, nfft, series): scalars as R doubles and
// integers; scales, reference doubles and first, last (zero-based rows)
// integers, one per scale; nfft the transform's FFT length (0: the
// smallest power of two >= n); series NULL for AR(1) surrogates, or the n
// values whose Fourier phase-randomised surrogates are drawn instead;
// report(done), where it is a function, called every `every` surrogates
// (r_monitor.h). Returns the histograms of |W|^2 / reference per scale
// from which its level quantiles are read: power_histogram()'s bins x J
// counts (r_histograms.h).
TALVO_R_ENTRY SEXP rednoisequantiles(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {
      "n",     "dt",    "omega0", "scales",    "power", "alpha", "sd",
      "nsim",  "level", "first",  "last", "reference", "nfft", "series",
      "every", "report"};
  const EntryArgs in(args, "rednoisequantiles", names);
  const int points = in.whole_number("n", 1, 1 << 30,
                                     "a single whole number from 1 to 2^30 "
                                     "(an R integer)");
  const int count = in.whole_number("nsim", 1, std::numeric_limits<int>::max(),
                                    "a single whole number of 1 or more (an R "
                                    "integer)");
  const double step = in.positive_number("dt");
  const double centre = in.positive_number("omega0");
  const double a = in.number("alpha", std::nextafter(-1.0, 0.0),
                             std::nextafter(1.0, 0.0),
                             "a single number in (-1, 1)");
  const double s = in.number("sd", 0.0, HUGE_VAL,
                             "a single finite number of 0 or more");
  const double p = in.number("level", 0.0, 1.0, "a single number in (0, 1)");
  in.need(p > 0.0 && p < 1.0, "level", "a single number in (0, 1)");
  const int pw = in.whole_number("power", -3, 3,
                                 "a single whole number from -3 to 3 (an R "
                                 "integer)");
  const SEXP scales = in.positive_numbers("scales");
  const R_xlen_t J = XLENGTH(scales);
  const SEXP first = in.vector("first", INTSXP, J, "an R integer per scale");
  const SEXP last = in.vector("last", INTSXP, J, "an R integer per scale");
  const SEXP reference =
      in.vector("reference", REALSXP, J, "a positive double per scale");
  for (R_xlen_t j = 0; j < J; ++j) {
    const int lo = INTEGER(first)[j], hi = INTEGER(last)[j];
    in.need(lo >= 0 && lo < points, "first",
            "a row per scale from 0 to n - 1");
    in.need(hi >= lo && hi < points, "last",
            "a row per scale from `first` to n - 1");
    in.need(REAL(reference)[j] > 0.0 && std::isfinite(REAL(reference)[j]),
            "reference", "a positive finite double per scale");
  }
  const int L = in.fft_length("nfft", points);
  const SEXP series = in["series"];
  in.need(Rf_isNull(series) ||
              (TYPEOF(series) == REALSXP && XLENGTH(series) == points),
          "series", "NULL or n doubles");
  const Reporting r = reporting_args(in);
  SEXP token = PROTECT(R_MakeUnwindCont());
  // The loop's own quantiles, which the counts make redundant.
  SEXP quantiles = PROTECT(Rf_allocVector(REALSXP, J));
  SEXP out = PROTECT(counts_matrix(power_histogram(), J));
  GetRNGstate();
  Grid grid{step, Morlet{centre}, REAL(scales), J, pw};
  grid.fft_length = L;
  QuantileRequest q{a,
                          s,
                          p,
                          count,
                          INTEGER(first),
                          INTEGER(last),
                          REAL(reference),
                          Rf_isNull(series) ? nullptr : REAL(series)};
  q.counts = REAL(out);
  const Outcome outcome =
      run_red_noise(points, grid, q, token, r, REAL(quantiles));
  PutRNGstate();
  UNPROTECT(3);
  report(outcome, "rednoisequantiles", "the surrogates", token);
  return out;
}

// binnedlogpower(w, bins): w an n x J complex matrix, bins an integer in
// 1 ... n. Returns the bins x J matrix of binned_log_power.
TALVO_R_ENTRY SEXP binnedlogpower(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"w", "bins"};
  const EntryArgs in(args, "binnedlogpower", names);
  const SEXP w = in["w"];
  in.need(TYPEOF(w) == CPLXSXP && Rf_isMatrix(w), "w", "a complex matrix");
  const index_t n = Rf_nrows(w), J = Rf_ncols(w);
  const int b = in.whole_number("bins", 1, static_cast<int>(n),
                                "a single whole number from 1 to nrow(w) (an "
                                "R integer)");
  SEXP out = PROTECT(Rf_allocMatrix(REALSXP, b, static_cast<int>(J)));
  // Rcomplex is a pair of doubles, real part first.
  static_assert(sizeof(Rcomplex) == 2 * sizeof(double), "Rcomplex layout");
  binned_log_power(reinterpret_cast<const double *>(COMPLEX(w)), n, J, b,
                   REAL(out));
  UNPROTECT(1);
  return out;
}

// histogram_quantiles_call(counts, level): counts a bins x sets matrix of
// a Monte-Carlo entry's histograms (their sums over several runs too),
// its attribute "histogram" c(lo, hi, log) as the entry set it; level in
// (0, 1). Returns per set the level quantile, read as the loops read
// theirs (Histogram::quantile), NA for a set that holds no values.
TALVO_R_ENTRY SEXP histogram_quantiles_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"counts", "level"};
  const EntryArgs in(args, "histogram_quantiles_call", names);
  const SEXP counts = in["counts"];
  const char *what = "a numeric matrix of counts with its \"histogram\"";
  in.need(TYPEOF(counts) == REALSXP && Rf_isMatrix(counts) &&
              Rf_nrows(counts) >= 1,
          "counts", what);
  const SEXP shape = Rf_getAttrib(counts, Rf_install("histogram"));
  in.need(TYPEOF(shape) == REALSXP && XLENGTH(shape) == 3 &&
              std::isfinite(REAL(shape)[0]) && std::isfinite(REAL(shape)[1]) &&
              REAL(shape)[0] < REAL(shape)[1],
          "counts", what);
  const index_t bins = Rf_nrows(counts), sets = Rf_ncols(counts);
  for (index_t k = 0; k < bins * sets; ++k)
    in.need(REAL(counts)[k] >= 0.0 && REAL(counts)[k] < 9007199254740992.0,
            "counts", "whole numbers from 0 to 2^53");
  const double p = in.number("level", 0.0, 1.0, "a single number in (0, 1)");
  in.need(p > 0.0 && p < 1.0, "level", "a single number in (0, 1)");
  SEXP out = PROTECT(Rf_allocVector(REALSXP, sets));
  const Outcome outcome = read_quantiles(
      REAL(counts), Histogram(REAL(shape)[0], REAL(shape)[1], bins,
                              REAL(shape)[2] != 0.0),
      sets, p, REAL(out));
  UNPROTECT(1);
  report(outcome, "histogram_quantiles_call", "the quantiles");
  return out;
}
