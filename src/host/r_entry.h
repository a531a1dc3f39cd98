// How an entry that R calls is declared, and how it reports the end of a
// computation.
//
// C linkage and default visibility, so that R's .External and .C find an
// entry by its plain name in a library whose other symbols are hidden.
#ifndef TALVO_HOST_R_ENTRY_H
#define TALVO_HOST_R_ENTRY_H

#include <R.h>
#include <Rinternals.h>

#include "../analysis/outcome.h"
#include "../numeric/arrays.h"

#define TALVO_R_ENTRY extern "C" __attribute__((visibility("default")))

namespace talvo {

// An R error for a computation of `what` ("the transform") that did not
// come to its end; nothing for Outcome::done. The failures of the
// computation are told as such; the one of an argument names the entry
// and the argument, as the argument checks do. For Outcome::stopped, R's
// own unwinding (an interrupt, as a rule) that the loop's monitor caught
// is resumed through its token. Called once the computation's scratch is
// released and the entry's protections are undone.
inline void report(Outcome outcome, const char *entry, const char *what,
                   SEXP token = nullptr) {
  switch (outcome) {
    case Outcome::done:
      return;
    case Outcome::no_memory:
      Rf_errorcall(R_NilValue,
                   "talvo could not compute %s: memory could not be had", what);
    case Outcome::overflow:
      Rf_errorcall(R_NilValue, "talvo could not compute %s: a value overflowed",
                   what);
    case Outcome::bad_coefficients:
      Rf_errorcall(R_NilValue, "%s: `coef` must be free of NA, NaN and Inf",
                   entry);
    case Outcome::stopped:
      if (token != nullptr) R_ContinueUnwind(token);
      Rf_errorcall(R_NilValue, "talvo: the computation of %s was stopped",
                   what);
  }
}

// A fresh n x J R matrix of the type (complex, numeric or logical),
// advised for huge pages before its first write (prefer_huge_pages); the
// caller protects it. R may raise an error here, so it comes before any
// object with a destructor.
inline SEXP fresh_matrix(SEXPTYPE type, index_t n, index_t J) {
  SEXP m = Rf_allocMatrix(type, static_cast<int>(n), static_cast<int>(J));
  if (type == CPLXSXP)
    prefer_huge_pages(reinterpret_cast<double *>(COMPLEX(m)), 2 * n * J);
  else if (type == REALSXP)
    prefer_huge_pages(REAL(m), n * J);
  else
    prefer_huge_pages(reinterpret_cast<double *>(LOGICAL(m)), n * J / 2);
  return m;
}

}  // namespace talvo

#endif
