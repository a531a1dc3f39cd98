// What the Monte-Carlo entries share for runs in parts: the report of an
// R function every so many surrogates (r_monitor.h), and the counts of
// their histograms handed back to R, where the parts' counts are summed
// before a quantile is read from them (histogram_quantiles_call).
//
// The counts are whole numbers held as doubles, below 2^53, so their sums
// are exact in any order: the parts of a run may be computed anywhere, in
// any grouping, and merge into the same bits.
#ifndef TALVO_HOST_R_HISTOGRAMS_H
#define TALVO_HOST_R_HISTOGRAMS_H

#include <climits>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../analysis/histogram.h"
#include "arguments.h"

namespace talvo {

// The arguments `report` (NULL or an R function of one argument) and
// `every` (the surrogates between its calls).
struct Reporting {
  SEXP report;
  int every;
};

inline Reporting reporting_args(const EntryArgs &in) {
  const SEXP report = in["report"];
  in.need(Rf_isNull(report) || Rf_isFunction(report), "report",
          "NULL or an R function of one argument");
  const int every = in.whole_number(
      "every", 1, INT_MAX, "a single whole number of 1 or more (an R integer)");
  return Reporting{report, every};
}

// A bins x sets numeric matrix of zeros for the counts of histograms shaped
// as h, its attribute "histogram" c(lo, hi, log) saying how they bin; the
// caller protects it.
inline SEXP counts_matrix(const Histogram &h, index_t sets) {
  SEXP m = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(h.bins()),
                                  static_cast<int>(sets)));
  double *c = REAL(m);
  for (index_t k = 0; k < h.bins() * sets; ++k) c[k] = 0.0;
  SEXP shape = PROTECT(Rf_allocVector(REALSXP, 3));
  REAL(shape)[0] = h.lo();
  REAL(shape)[1] = h.hi();
  REAL(shape)[2] = h.log() ? 1.0 : 0.0;
  Rf_setAttrib(m, Rf_install("histogram"), shape);
  UNPROTECT(2);
  return m;
}

}  // namespace talvo

#endif
