// The .Call entries of the analyses: the Monte-Carlo significance test,
// which R's own normal generator feeds so that set.seed() reproduces a run,
// and the binned power of a picture.
//
// R's error() would jump over the engine's destructors, so the arguments
// are checked (in R, before the call) and the result allocated and
// protected first; the engine runs in a block of its own and its scratch is
// gone before anything can raise an error.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Random.h>

#include <cstdint>
#include <vector>

#include "../wavelet/aggregate.h"
#include "../wavelet/surrogates.h"

namespace talvo {
namespace {

class RNormal final : public NormalSource {
 public:
  double draw() override { return norm_rand(); }
};

}  // namespace
}  // namespace talvo

// rednoisequantiles(n, dt, omega0, scales, power, alpha, sd, nsim, level,
// first, last, reference): doubles and integers as R vectors, first and
// last zero-based row bounds per scale. Returns the J quantiles.
extern "C" __attribute__((visibility("default"))) SEXP rednoisequantiles(
    SEXP n, SEXP dt, SEXP omega0, SEXP scales, SEXP power, SEXP alpha,
    SEXP sd, SEXP nsim, SEXP level, SEXP first, SEXP last, SEXP reference) {
  using namespace talvo;
  const index_t J = XLENGTH(scales);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, J));
  bool ok = true;
  GetRNGstate();
  {
    // Row bounds widened to 64 bits before the engine runs.
    std::vector<index_t> lo(J), hi(J);
    for (index_t j = 0; j < J; ++j) {
      lo[j] = INTEGER(first)[j];
      hi[j] = INTEGER(last)[j];
    }
    const Grid grid{REAL(dt)[0], REAL(omega0)[0], REAL(scales), J,
                    INTEGER(power)[0]};
    const QuantileRequest q{REAL(alpha)[0], REAL(sd)[0], REAL(level)[0],
                            static_cast<index_t>(INTEGER(nsim)[0]), lo.data(),
                            hi.data(), REAL(reference)};
    RNormal noise;
    ok = red_noise_quantiles(INTEGER(n)[0], grid, q, noise, REAL(out));
  }
  PutRNGstate();
  UNPROTECT(1);
  if (!ok) Rf_error("talvo could not compute the surrogates: memory could not be had");
  return out;
}

// binnedlogpower(w, bins): w an n x J complex matrix, bins in 1 ... n.
// Returns the bins x J matrix of binned_log_power.
extern "C" __attribute__((visibility("default"))) SEXP binnedlogpower(
    SEXP w, SEXP bins) {
  using namespace talvo;
  const index_t n = Rf_nrows(w), J = Rf_ncols(w), b = INTEGER(bins)[0];
  SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(b),
                                    static_cast<int>(J)));
  // Rcomplex is a pair of doubles, real part first.
  static_assert(sizeof(Rcomplex) == 2 * sizeof(double), "Rcomplex layout");
  binned_log_power(reinterpret_cast<const double *>(COMPLEX(w)), n, J, b,
                   REAL(out));
  UNPROTECT(1);
  return out;
}
