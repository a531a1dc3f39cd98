// The arguments of an entry that R calls through .External, and their
// checks.
//
// R finds the entries by their plain names and so cannot know how many
// arguments one takes: an entry of fixed C arguments called with too few
// reads whatever lies in the registers. Each entry therefore takes R's
// whole list of arguments as one object (its first element the name R was
// given, then the arguments in order), declares the names of the
// arguments it expects, and refuses a list of any other length. Every
// refusal is one R error of one form that names the entry and the
// argument:
//   cwtmorlet_call: `dt` must be a single positive finite number
//
// R's error() jumps over C++ frames, so the checks come first in an entry,
// before any object with a destructor exists; this class is trivially
// destructible.
#ifndef TALVO_HOST_ARGUMENTS_H
#define TALVO_HOST_ARGUMENTS_H

#include <R.h>
#include <Rinternals.h>

#include <cmath>
#include <cstring>

namespace talvo {

// The largest grid the entries take, as R's functions: 2^24 scales (a
// transform of one point on them is 256 MB already), refused before
// anything is allocated.
constexpr int kMaxScales = 1 << 24;

// The library pads to a power of two held in 32 bits: at most 2^30 points.
constexpr R_xlen_t kMaxPoints = R_xlen_t{1} << 30;

// Whether every one of count values is finite: one pass that a NaN or an
// infinity turns into NaN.
inline bool all_finite(const double *v, R_xlen_t count) {
  double probe = 0.0;
  for (R_xlen_t k = 0; k < count; ++k) probe += v[k] * 0.0;
  return probe == 0.0;
}

class EntryArgs {
 public:
  static constexpr int kMaxArgs = 16;

  template <int N>
  EntryArgs(SEXP args, const char *entry, const char *const (&names)[N])
      : entry_(entry), names_(names), count_(N) {
    static_assert(N <= kMaxArgs, "an entry of at most kMaxArgs arguments");
    take(args);
  }

  // The argument of that name, as R passed it.
  SEXP operator[](const char *name) const { return values_[position(name)]; }

  [[noreturn]] void refuse(const char *name, const char *what) const {
    Rf_errorcall(R_NilValue, "%s: `%s` must be %s", entry_, name, what);
  }
  void need(bool ok, const char *name, const char *what) const {
    if (!ok) refuse(name, what);
  }

  // A single double in [lo, hi], finite.
  double number(const char *name, double lo, double hi,
                const char *what) const {
    const SEXP x = (*this)[name];
    need(TYPEOF(x) == REALSXP && XLENGTH(x) == 1 &&
             std::isfinite(REAL(x)[0]) && REAL(x)[0] >= lo &&
             REAL(x)[0] <= hi,
         name, what);
    return REAL(x)[0];
  }
  double positive_number(const char *name) const {
    const double v = number(name, 0.0, HUGE_VAL,
                            "a single positive finite number (a double)");
    need(v > 0.0, name, "a single positive finite number (a double)");
    return v;
  }
  // A single R integer in [lo, hi].
  int whole_number(const char *name, int lo, int hi, const char *what) const {
    const SEXP x = (*this)[name];
    need(TYPEOF(x) == INTSXP && XLENGTH(x) == 1 &&
             INTEGER(x)[0] != NA_INTEGER && INTEGER(x)[0] >= lo &&
             INTEGER(x)[0] <= hi,
         name, what);
    return INTEGER(x)[0];
  }
  bool flag(const char *name) const {
    const SEXP x = (*this)[name];
    need(TYPEOF(x) == LGLSXP && XLENGTH(x) == 1 &&
             LOGICAL(x)[0] != NA_LOGICAL,
         name, "TRUE or FALSE");
    return LOGICAL(x)[0] == TRUE;
  }
  // A vector of R type `type` of `length` elements (any length when
  // negative).
  SEXP vector(const char *name, int type, R_xlen_t length,
              const char *what) const {
    const SEXP x = (*this)[name];
    need(TYPEOF(x) == type && (length < 0 || XLENGTH(x) == length), name,
         what);
    return x;
  }
  // A series to transform: a double vector of 1 to 2^30 values, each
  // finite.
  SEXP series(const char *name) const {
    const SEXP x = (*this)[name];
    need(TYPEOF(x) == REALSXP && XLENGTH(x) >= 1 && XLENGTH(x) <= kMaxPoints,
         name, "a double vector of length 1 to 2^30");
    need(all_finite(REAL(x), XLENGTH(x)), name, "free of NA, NaN and Inf");
    return x;
  }
  // An FFT length for n points: 0 (the smallest power of two >= n) or a
  // power of two from n to 2^30, an R integer.
  int fft_length(const char *name, R_xlen_t n) const {
    const char *what =
        "0 or a power of two from the series' length to 2^30 (an R integer)";
    const int L = whole_number(name, 0, 1 << 30, what);
    need(L == 0 || (L >= n && (L & (L - 1)) == 0), name, what);
    return L;
  }
  // At least one double, each positive and finite.
  SEXP positive_numbers(const char *name) const {
    const char *what = "a double vector of positive finite numbers";
    const SEXP x = vector(name, REALSXP, -1, what);
    need(XLENGTH(x) >= 1, name, what);
    for (R_xlen_t k = 0; k < XLENGTH(x); ++k)
      need(std::isfinite(REAL(x)[k]) && REAL(x)[k] > 0.0, name, what);
    return x;
  }

 private:
  void take(SEXP args) {
    // The count R was given, the entry's name not counted.
    R_xlen_t given = -1;
    if (TYPEOF(args) == LISTSXP) given = Rf_xlength(args) - 1;
    if (given != count_) {
      char list[kMaxArgs * 24] = "";
      for (int k = 0; k < count_; ++k) {
        if (k > 0) std::strncat(list, ", ", sizeof list - std::strlen(list) - 1);
        std::strncat(list, names_[k], sizeof list - std::strlen(list) - 1);
      }
      if (given < 0)
        Rf_errorcall(R_NilValue,
                     "%s: an .External entry of %d arguments (%s), not "
                     "a .Call one",
                     entry_, count_, list);
      Rf_errorcall(R_NilValue, "%s: %d arguments expected (%s), not %.0f",
                   entry_, count_, list, static_cast<double>(given));
    }
    args = CDR(args);
    for (int k = 0; k < count_; ++k, args = CDR(args)) values_[k] = CAR(args);
  }

  int position(const char *name) const {
    for (int k = 0; k < count_; ++k)
      if (std::strcmp(names_[k], name) == 0) return k;
    Rf_errorcall(R_NilValue, "%s: no argument `%s`", entry_, name);
  }

  const char *entry_;
  const char *const *names_;
  int count_;
  SEXP values_[kMaxArgs] = {};
};

}  // namespace talvo

#endif
