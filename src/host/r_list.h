// A named list of R objects for an entry's result.
#ifndef TALVO_HOST_R_LIST_H
#define TALVO_HOST_R_LIST_H

#include <Rinternals.h>

#include <initializer_list>
#include <utility>

namespace talvo {

// list(name = value, ...) of the given values, which the caller keeps
// protected until it returns; the list itself is left unprotected, for the
// entry to return at once.
inline SEXP named_list(
    std::initializer_list<std::pair<const char *, SEXP>> items) {
  const R_xlen_t count = static_cast<R_xlen_t>(items.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
  R_xlen_t k = 0;
  for (const auto &item : items) {
    SET_VECTOR_ELT(out, k, item.second);
    SET_STRING_ELT(names, k, Rf_mkChar(item.first));
    ++k;
  }
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

}  // namespace talvo

#endif
