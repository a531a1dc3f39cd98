// The entries R calls through .External for series at uneven times: the
// weighted wavelet Z-transform (Foster 1996) and its Monte-Carlo test
// against red noise on the series' own times, with R's random numbers and
// R's console.
//
// R's error() jumps over C++ frames, so each entry checks its arguments
// and allocates (and protects) its result first, runs the numerics in a
// function of their own whose scratch is released when it returns, and
// only then reports a failure to R.
#include <cmath>
#include <limits>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../analysis/wwz.h"
#include "arguments.h"
#include "r_entry.h"
#include "r_histograms.h"
#include "r_list.h"
#include "r_monitor.h"
#include "r_normal.h"

namespace talvo {
namespace {

// The points' times (strictly increasing, finite) and the grid: omega the
// angular frequencies (positive, finite), tau the shifts (increasing,
// finite), c the weights' decay. R's wwz() checks them for the user; these
// checks keep a direct call from reading out of bounds or looping on NaN.
struct UnevenGrid {
  UnevenSeries series;
  WwzGrid grid;
};

UnevenGrid uneven_grid(const EntryArgs &in) {
  const SEXP time = in["time"];
  in.need(TYPEOF(time) == REALSXP && XLENGTH(time) >= 1 &&
              XLENGTH(time) <= kMaxPoints,
          "time", "a double vector of length 1 to 2^30");
  const double *t = REAL(time);
  const R_xlen_t n = XLENGTH(time);
  in.need(all_finite(t, n), "time", "free of NA, NaN and Inf");
  for (R_xlen_t a = 1; a < n; ++a)
    in.need(t[a] > t[a - 1], "time", "strictly increasing");
  const SEXP omega = in.positive_numbers("omega");
  in.need(XLENGTH(omega) <= kMaxScales, "omega", "at most 2^24 frequencies");
  const SEXP tau = in.vector("tau", REALSXP, -1, "a double vector");
  const R_xlen_t T = XLENGTH(tau);
  in.need(T >= 1 && T <= kMaxPoints && all_finite(REAL(tau), T), "tau",
          "1 to 2^30 finite shifts");
  for (R_xlen_t m = 1; m < T; ++m)
    in.need(REAL(tau)[m] > REAL(tau)[m - 1], "tau", "strictly increasing");
  const double c = in.positive_number("c");
  return UnevenGrid{UnevenSeries{t, nullptr, static_cast<index_t>(n)},
                    WwzGrid{REAL(omega), static_cast<index_t>(XLENGTH(omega)),
                            REAL(tau), static_cast<index_t>(T), c}};
}

Outcome run_red_noise(const UnevenGrid &u, const WwzNull &q, bool show,
                      SEXP token, const Reporting &r, double *point,
                      double *mean) {
  RNormal noise;
  RLoopMonitor monitor(token, show ? "surrogates" : nullptr, r.report, r.every);
  return wwz_red_noise_quantiles(u.series, u.grid, q, noise, monitor, point,
                                 mean);
}

}  // namespace
}  // namespace talvo

// wwz_call(time, x, omega, tau, c): the points' times and values (doubles
// of one length), the angular frequencies, the shifts and the decay.
// Returns list(wwz, amplitude, coef, n_eff, weight), T x J matrices (coef
// complex), one row per shift and one column per frequency.
TALVO_R_ENTRY SEXP wwz_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"time", "x", "omega", "tau", "c"};
  const EntryArgs in(args, "wwz_call", names);
  UnevenGrid u = uneven_grid(in);
  const SEXP x = in.vector("x", REALSXP, u.series.n,
                           "a double vector of the length of `time`");
  in.need(all_finite(REAL(x), u.series.n), "x", "free of NA, NaN and Inf");
  u.series.value = REAL(x);
  const index_t T = u.grid.T, J = u.grid.J;
  in.need(static_cast<double>(T) * static_cast<double>(J) <=
              static_cast<double>(std::numeric_limits<R_xlen_t>::max() / 2),
          "tau", "few enough shifts for a T x J matrix");
  SEXP wwz = PROTECT(fresh_matrix(REALSXP, T, J));
  SEXP amplitude = PROTECT(fresh_matrix(REALSXP, T, J));
  SEXP coef = PROTECT(fresh_matrix(CPLXSXP, T, J));
  SEXP neff = PROTECT(fresh_matrix(REALSXP, T, J));
  SEXP weight = PROTECT(fresh_matrix(REALSXP, T, J));
  static_assert(sizeof(Rcomplex) == 2 * sizeof(double), "Rcomplex layout");
  const WwzOutput out{REAL(wwz), REAL(amplitude),
                      reinterpret_cast<double *>(COMPLEX(coef)), REAL(neff),
                      REAL(weight)};
  const Outcome outcome = wwz_transform(u.series, u.grid, out);
  SEXP result = PROTECT(named_list({{"wwz", wwz},
                                    {"amplitude", amplitude},
                                    {"coef", coef},
                                    {"n_eff", neff},
                                    {"weight", weight}}));
  UNPROTECT(6);
  report(outcome, "wwz_call", "the weighted wavelet Z-transform");
  return result;
}

// wwz_red_noise_call(time, omega, tau, c, persistence, sd, level, nsim,
// detrend, outside, progress, every, report): the grid of wwz_call, the
// surrogates' persistence time (0: white noise) and standard deviation,
// the quantiles' level, the number of surrogates, whether each is centred
// on its least-squares line in time rather than its mean, and outside, the
// T x J logical matrix of the coefficients that count, and whether a
// progress bar is drawn; report(done), where it is a function, is called
// every `every` surrogates (r_monitor.h). Returns list(point, mean), the
// counts of the histograms per frequency of the WWZ and of the time
// average of WWA^2 over sd^2 (wwz_histogram() and wwz_power_histogram(),
// bins x J each, r_histograms.h), from which their level quantiles are
// read, the second's times sd^2.
TALVO_R_ENTRY SEXP wwz_red_noise_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {
      "time",    "omega",   "tau",      "c",     "persistence",
      "sd",      "level",   "nsim",     "detrend", "outside",
      "progress", "every",  "report"};
  const EntryArgs in(args, "wwz_red_noise_call", names);
  const UnevenGrid u = uneven_grid(in);
  const double persistence = in.number("persistence", 0.0, HUGE_VAL,
                                       "a single finite number of 0 or more");
  const double sd = in.positive_number("sd");
  const double level =
      in.number("level", 0.0, 1.0, "a single number in (0, 1)");
  in.need(level > 0.0 && level < 1.0, "level", "a single number in (0, 1)");
  const int nsim = in.whole_number("nsim", 1, std::numeric_limits<int>::max(),
                                   "a single whole number of 1 or more (an R "
                                   "integer)");
  const bool detrend = in.flag("detrend");
  const SEXP outside =
      in.vector("outside", LGLSXP, static_cast<R_xlen_t>(u.grid.T * u.grid.J),
                "a logical T x J matrix");
  const bool show = in.flag("progress");
  const Reporting r = reporting_args(in);
  SEXP token = PROTECT(R_MakeUnwindCont());
  // The loop's own quantiles, which the counts make redundant.
  SEXP point = PROTECT(Rf_allocVector(REALSXP, u.grid.J));
  SEXP mean = PROTECT(Rf_allocVector(REALSXP, u.grid.J));
  SEXP counts = PROTECT(counts_matrix(wwz_histogram(), u.grid.J));
  SEXP mean_counts = PROTECT(counts_matrix(wwz_power_histogram(), u.grid.J));
  GetRNGstate();
  WwzNull q{persistence, sd, level, nsim, detrend, LOGICAL(outside)};
  q.counts = REAL(counts);
  q.mean_counts = REAL(mean_counts);
  const Outcome outcome =
      run_red_noise(u, q, show, token, r, REAL(point), REAL(mean));
  PutRNGstate();
  SEXP result =
      PROTECT(named_list({{"point", counts}, {"mean", mean_counts}}));
  UNPROTECT(6);
  report(outcome, "wwz_red_noise_call", "the surrogates", token);
  return result;
}
