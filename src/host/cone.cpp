// The .External entries of the cone of influence, so that R's
// cone_of_influence() and the rows of its Monte-Carlo test are the
// library's own (wavelet/cone.h), and of the masks that compare a measure
// with a limit per scale (coi_mask(), the significance masks). Checks
// first; nothing here allocates scratch or holds an object with a
// destructor.
#include "../wavelet/cone.h"

#include <R.h>
#include <Rinternals.h>

#include <limits>

#include "arguments.h"
#include "r_entry.h"

namespace {
constexpr int kIntMax = std::numeric_limits<int>::max();
}

// The longest period free of the edges (the wavelet's cone_period) at rows
// first ... first + rows - 1 (from 0) of a series of n samples: a numeric
// vector of rows values.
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
  const Morlet wavelet{in.positive_number("omega0")};
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  for (R_xlen_t r = 0; r < count; ++r) {
    const index_t k = from + r;
    const index_t d = k < points - 1 - k ? k : points - 1 - k;
    REAL(out)[r] = wavelet.cone_period(d, dt);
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
  const Morlet wavelet{in.positive_number("omega0")};
  const SEXP scales = in.vector("scales", REALSXP, -1, "a double vector");
  const R_xlen_t J = XLENGTH(scales);
  SEXP out = PROTECT(Rf_allocVector(INTSXP, J));
  for (R_xlen_t j = 0; j < J; ++j)
    INTEGER(out)
    [j] = static_cast<int>(cone_reach(REAL(scales)[j], dt, wavelet, n));
  UNPROTECT(1);
  return out;
}

// The logical n x J matrix of values[t, j] > limits[j] (>= when or_equal),
// FALSE where either is NA or NaN: values a numeric n x J matrix, or a
// numeric vector of n values that every column compares with its limit.
// One pass, and nothing of the matrix's size made besides the result, as
// outer() or sweep() in R would make two or three.
TALVO_R_ENTRY SEXP column_mask_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"values", "limits", "or_equal"};
  const EntryArgs in(args, "column_mask_call", names);
  const SEXP values = in.vector("values", REALSXP, -1,
                                "a numeric vector or matrix (doubles)");
  const SEXP limits = in.vector("limits", REALSXP, -1,
                                "a double vector, one limit per column");
  const bool or_equal = in.flag("or_equal");
  const R_xlen_t J = XLENGTH(limits);
  const bool whole = Rf_isMatrix(values);
  const R_xlen_t n = whole ? Rf_nrows(values) : XLENGTH(values);
  in.need(n <= kIntMax && J <= kIntMax, "values",
          "of fewer than 2^31 rows and columns");
  if (whole)
    in.need(Rf_ncols(values) == J, "values",
            "a matrix of one column per limit");
  SEXP out = PROTECT(fresh_matrix(LGLSXP, n, J));
  const double *v = REAL(values), *limit = REAL(limits);
  int *mask = LOGICAL(out);
  for (R_xlen_t j = 0; j < J; ++j) {
    const double *col = whole ? v + j * n : v;
    int *m = mask + j * n;
    const double l = limit[j];
    if (or_equal) {
      for (R_xlen_t t = 0; t < n; ++t) m[t] = col[t] >= l;
    } else {
      for (R_xlen_t t = 0; t < n; ++t) m[t] = col[t] > l;
    }
  }
  UNPROTECT(1);
  return out;
}
