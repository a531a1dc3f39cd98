// The .Call entries of the analyses: the Monte-Carlo significance test,
// which R's own normal generator feeds so that set.seed() reproduces a run,
// and the binned power of a picture.
//
// R's error() would jump over C++ destructors, so each entry checks its
// arguments and allocates and protects its result first, runs the
// numerics in a block of its own (their scratch is gone when it closes),
// and only then reports a failure. R's functions check the arguments for
// the user; the checks here keep a direct call from reading out of bounds.
#include <R.h>
#include <R_ext/Random.h>
#include <Rinternals.h>

#include <cmath>

#include "../wavelet/aggregate.h"
#include "../wavelet/surrogates.h"
#include "r_entry.h"
#include "r_normal.h"

namespace talvo {
namespace {

[[noreturn]] void refuse(const char *what) {
  Rf_errorcall(R_NilValue, "talvo: %s", what);
}

double real_scalar(SEXP x) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1 || !std::isfinite(REAL(x)[0]))
    refuse("a scalar argument is not a finite double");
  return REAL(x)[0];
}

// 0 (the smallest power of two >= n), or a power of two from n to 2^30.
bool fft_length_fits(int L, int n) {
  return L == 0 || (L >= n && L <= (1 << 30) && (L & (L - 1)) == 0);
}

int int_scalar(SEXP x) {
  if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER)
    refuse("a count is not an R integer");
  return INTEGER(x)[0];
}

}  // namespace
}  // namespace talvo

// rednoisequantiles(n, dt, omega0, scales, power, alpha, sd, nsim, level,
// first, last, reference, nfft, series): scalars as R doubles and
// integers; scales, reference doubles and first, last (zero-based rows)
// integers, one per scale; nfft the transform's FFT length (0: the
// smallest power of two >= n); series NULL for AR(1) surrogates, or the n
// values whose Fourier phase-randomised surrogates are drawn instead.
// Returns the level quantile of |W|^2 per scale.
TALVO_R_ENTRY SEXP rednoisequantiles(SEXP n, SEXP dt, SEXP omega0, SEXP scales,
                                     SEXP power, SEXP alpha, SEXP sd, SEXP nsim,
                                     SEXP level, SEXP first, SEXP last,
                                     SEXP reference, SEXP nfft, SEXP series) {
  using namespace talvo;
  const int points = int_scalar(n), count = int_scalar(nsim);
  const double step = real_scalar(dt), centre = real_scalar(omega0);
  const double a = real_scalar(alpha), s = real_scalar(sd);
  const double p = real_scalar(level);
  const int pw = int_scalar(power);
  const int L = int_scalar(nfft);
  const R_xlen_t J = XLENGTH(scales);
  if (points < 1 || points > (1 << 30) || count < 1 || !(step > 0.0) ||
      !(std::fabs(a) < 1.0) || !(s >= 0.0) || !(p > 0.0 && p < 1.0) ||
      !fft_length_fits(L, points))
    refuse("the surrogates' size or parameters are out of range");
  if (TYPEOF(scales) != REALSXP || TYPEOF(reference) != REALSXP ||
      TYPEOF(first) != INTSXP || TYPEOF(last) != INTSXP ||
      XLENGTH(reference) != J || XLENGTH(first) != J || XLENGTH(last) != J)
    refuse("the per-scale arguments do not match the scales");
  if (!Rf_isNull(series) &&
      (TYPEOF(series) != REALSXP || XLENGTH(series) != points))
    refuse("the series of the surrogates is not n doubles");
  for (R_xlen_t j = 0; j < J; ++j) {
    const int lo = INTEGER(first)[j], hi = INTEGER(last)[j];
    if (lo < 0 || hi < lo || hi >= points || !(REAL(reference)[j] > 0.0))
      refuse("a scale's rows or reference are out of range");
  }
  SEXP out = PROTECT(Rf_allocVector(REALSXP, J));
  bool ok = true;
  GetRNGstate();
  {
    Grid grid{step, centre, REAL(scales), J, pw};
    grid.fft_length = L;
    const QuantileRequest q{a,
                            s,
                            p,
                            count,
                            INTEGER(first),
                            INTEGER(last),
                            REAL(reference),
                            Rf_isNull(series) ? nullptr : REAL(series)};
    RNormal noise;
    ok = red_noise_quantiles(points, grid, q, noise, REAL(out));
  }
  PutRNGstate();
  UNPROTECT(1);
  if (!ok)
    refuse("the surrogates could not be computed: memory could not be had");
  return out;
}

// binnedlogpower(w, bins): w an n x J complex matrix, bins an integer in
// 1 ... n. Returns the bins x J matrix of binned_log_power.
TALVO_R_ENTRY SEXP binnedlogpower(SEXP w, SEXP bins) {
  using namespace talvo;
  if (TYPEOF(w) != CPLXSXP || !Rf_isMatrix(w))
    refuse("the coefficients are not a complex matrix");
  const index_t n = Rf_nrows(w), J = Rf_ncols(w);
  const int b = int_scalar(bins);
  if (b < 1 || b > n) refuse("the number of bins is out of range");
  SEXP out = PROTECT(Rf_allocMatrix(REALSXP, b, static_cast<int>(J)));
  // Rcomplex is a pair of doubles, real part first.
  static_assert(sizeof(Rcomplex) == 2 * sizeof(double), "Rcomplex layout");
  binned_log_power(reinterpret_cast<const double *>(COMPLEX(w)), n, J, b,
                   REAL(out));
  UNPROTECT(1);
  return out;
}
