// The .Call entries of the cone of influence, so that R's
// cone_of_influence() and the rows of its Monte-Carlo test are the
// library's own (wavelet/cone.h). Checks first; nothing here allocates
// scratch or holds an object with a destructor.
#include "../wavelet/cone.h"

#include <R.h>
#include <Rinternals.h>

#include <cmath>

#include "r_entry.h"

namespace talvo {
namespace {

void need(bool ok, const char *name, const char *what) {
  if (!ok) Rf_error("`%s` must be %s", name, what);
}

bool is_positive(SEXP x) {
  return TYPEOF(x) == REALSXP && XLENGTH(x) == 1 && std::isfinite(REAL(x)[0]) &&
         REAL(x)[0] > 0.0;
}

bool is_count(SEXP x, int lo) {
  return TYPEOF(x) == INTSXP && XLENGTH(x) == 1 &&
         INTEGER(x)[0] != NA_INTEGER && INTEGER(x)[0] >= lo;
}

}  // namespace
}  // namespace talvo

// The longest period free of the edges (cone_period) at rows first ...
// first + rows - 1 (from 0) of a series of n samples: a numeric vector of
// rows values.
TALVO_R_ENTRY SEXP cone_of_influence_call(SEXP n, SEXP first, SEXP rows,
                                          SEXP dt, SEXP omega0) {
  using namespace talvo;
  need(is_count(n, 1), "n", "a single positive integer");
  need(is_count(first, 0), "first", "a single integer of 0 or more");
  need(is_count(rows, 0), "rows", "a single integer of 0 or more");
  need(is_positive(dt), "dt", "a single positive finite number");
  need(is_positive(omega0), "omega0", "a single positive finite number");
  const index_t points = INTEGER(n)[0], from = INTEGER(first)[0];
  const R_xlen_t count = INTEGER(rows)[0];
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  for (R_xlen_t r = 0; r < count; ++r) {
    const index_t k = from + r;
    const index_t d = k < points - 1 - k ? k : points - 1 - k;
    REAL(out)[r] = cone_period(d, REAL(dt)[0], REAL(omega0)[0]);
  }
  UNPROTECT(1);
  return out;
}

// The cone's reach (cone_reach) at each of the scales in a series of n
// samples: an integer vector, one value per scale.
TALVO_R_ENTRY SEXP cone_reach_call(SEXP n, SEXP dt, SEXP omega0, SEXP scales) {
  using namespace talvo;
  need(is_count(n, 1), "n", "a single positive integer");
  need(is_positive(dt), "dt", "a single positive finite number");
  need(is_positive(omega0), "omega0", "a single positive finite number");
  need(TYPEOF(scales) == REALSXP, "scales", "a numeric vector");
  const R_xlen_t J = XLENGTH(scales);
  SEXP out = PROTECT(Rf_allocVector(INTSXP, J));
  for (R_xlen_t j = 0; j < J; ++j) INTEGER(out)
  [j] = static_cast<int>(
      cone_reach(REAL(scales)[j], REAL(dt)[0], REAL(omega0)[0], INTEGER(n)[0]));
  UNPROTECT(1);
  return out;
}
