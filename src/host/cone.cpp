// The .External entries of the cone of influence, so that R's
// cone_of_influence() and the rows of its Monte-Carlo test are the
// library's own (wavelet/cone.h). Checks first; nothing here allocates
// scratch or holds an object with a destructor.
#include "../wavelet/cone.h"

#include <R.h>
#include <Rinternals.h>

#include <limits>

#include "arguments.h"
#include "r_entry.h"

namespace {
constexpr int kIntMax = std::numeric_limits<int>::max();
}

// The longest period free of the edges (cone_period) at rows first ...
// first + rows - 1 (from 0) of a series of n samples: a numeric vector of
// rows values.
TALVO_R_ENTRY SEXP cone_of_influence_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"n", "first", "rows", "dt", "omega0"};
  const EntryArgs in(args, "cone_of_influence_call", names);
  const index_t points = in.whole_number(
      "n", 1, kIntMax, "a single whole number of 1 or more (an R integer)");
  const index_t from = in.whole_number(
      "first", 0, static_cast<int>(points) - 1,
      "a single whole number from 0 to n - 1 (an R integer)");
  const R_xlen_t count = in.whole_number(
      "rows", 0, static_cast<int>(points - from),
      "a single whole number from 0 to n - first (an R integer)");
  const double dt = in.positive_number("dt");
  const double omega0 = in.positive_number("omega0");
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  for (R_xlen_t r = 0; r < count; ++r) {
    const index_t k = from + r;
    const index_t d = k < points - 1 - k ? k : points - 1 - k;
    REAL(out)[r] = cone_period(d, dt, omega0);
  }
  UNPROTECT(1);
  return out;
}

// The cone's reach (cone_reach) at each of the scales in a series of n
// samples: an integer vector, one value per scale.
TALVO_R_ENTRY SEXP cone_reach_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"n", "dt", "omega0", "scales"};
  const EntryArgs in(args, "cone_reach_call", names);
  const int n = in.whole_number(
      "n", 1, kIntMax, "a single whole number of 1 or more (an R integer)");
  const double dt = in.positive_number("dt");
  const double omega0 = in.positive_number("omega0");
  const SEXP scales = in.vector("scales", REALSXP, -1, "a double vector");
  const R_xlen_t J = XLENGTH(scales);
  SEXP out = PROTECT(Rf_allocVector(INTSXP, J));
  for (R_xlen_t j = 0; j < J; ++j)
    INTEGER(out)[j] =
        static_cast<int>(cone_reach(REAL(scales)[j], dt, omega0, n));
  UNPROTECT(1);
  return out;
}
