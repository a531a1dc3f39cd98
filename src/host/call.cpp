// The entries R calls through .Call, found by name as the .C entries are.
// They take R's own objects: the forward entry allocates the result, an R
// complex matrix of n rows (time) and J columns (scales), and the engine
// writes each scale's column straight into it; the inverse entry hands R's
// complex or numeric matrix to the engine where it lies, and the per-column
// weight, the choice of columns and the mask are applied while a column is
// gathered. No copy of the coefficients is made, and n * J may exceed
// 2^31 - 1 (R's long vectors).
//
// A large result is a block fresh from the kernel on every call, whose 4 KiB
// pages cost about as much to fault in as the transform takes to fill
// them: each is advised for huge pages (prefer_huge_pages) before the
// first write.
//
// R's error() jumps over C++ frames, so each entry runs in three steps:
// check the arguments and allocate the result (R may raise errors here; no
// object with a destructor exists yet), run the engine in a function whose
// scratch is released when it returns, and only then report a failure.
#include <R.h>
#include <Rinternals.h>

#include <cmath>
#include <limits>

#include "../wavelet/dyadic.h"
#include "../wavelet/engine.h"
#include "r_entry.h"

namespace talvo {
namespace {

static_assert(sizeof(Rcomplex) == 2 * sizeof(double),
              "R's complex values are two doubles side by side");

// The library pads to a power of two held in 32 bits: at most 2^30 points.
constexpr R_xlen_t kMaxPoints = R_xlen_t{1} << 30;

enum class Outcome { done, no_memory, overflow, bad_coefficients };

[[noreturn]] void refuse(const char *name, const char *what) {
  Rf_errorcall(R_NilValue, "`%s` must be %s", name, what);
}

double positive_number(SEXP x, const char *name) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1 || !std::isfinite(REAL(x)[0]) ||
      !(REAL(x)[0] > 0.0))
    refuse(name, "a single positive finite number");
  return REAL(x)[0];
}

int whole_number(SEXP x, const char *name, int lo, int hi) {
  if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER ||
      INTEGER(x)[0] < lo || INTEGER(x)[0] > hi)
    refuse(name, "a single whole number (an R integer) in range");
  return INTEGER(x)[0];
}

// octaves * voices + 1 scales, a whole number of columns for R.
int grid_columns(int octaves, int voices) {
  const index_t J = grid_size(octaves, voices);
  if (J > std::numeric_limits<int>::max())
    refuse("octaves", "such that octaves * voices + 1 < 2^31");
  return static_cast<int>(J);
}

// The FFT length asked for: 0 for the smallest power of two >= n, else a
// power of two from n to 2^30.
index_t fft_length(SEXP nfft, index_t n) {
  const int L = whole_number(nfft, "nfft", 0, 1 << 30);
  if (L != 0 && (L < n || (L & (L - 1)) != 0))
    refuse("nfft", "0 or a power of two not below the series' length");
  return L;
}

bool all_finite(const double *v, R_xlen_t count) {
  double probe = 0.0;
  for (R_xlen_t k = 0; k < count; ++k) probe += v[k] * 0.0;
  return probe == 0.0;
}

void report(Outcome outcome) {
  switch (outcome) {
    case Outcome::done:
      return;
    case Outcome::no_memory:
      Rf_errorcall(R_NilValue,
                   "talvo could not compute the transform: memory could not "
                   "be had");
    case Outcome::overflow:
      Rf_errorcall(R_NilValue,
                   "talvo could not compute the transform: a value "
                   "overflowed");
    case Outcome::bad_coefficients:
      refuse("coef", "free of NA, NaN and Inf");
  }
}

struct GridArgs {
  double dt, smin, omega0;
  int octaves, voices, J;
};

GridArgs grid_args(SEXP dt, SEXP smin, SEXP octaves, SEXP voices, SEXP omega0) {
  GridArgs args;
  args.dt = positive_number(dt, "dt");
  args.smin = positive_number(smin, "smin");
  args.omega0 = positive_number(omega0, "omega0");
  args.octaves =
      whole_number(octaves, "octaves", 0, std::numeric_limits<int>::max());
  args.voices =
      whole_number(voices, "voices", 1, std::numeric_limits<int>::max());
  args.J = grid_columns(args.octaves, args.voices);
  return args;
}

Outcome forward(const double *x, index_t n, const GridArgs &a, int power,
                index_t nfft, double *z) {
  ScaleGrid dyadic;
  if (!dyadic.make(a.octaves, a.voices, a.smin)) return Outcome::no_memory;
  bool finite = true;
  Grid grid{a.dt, a.omega0, dyadic.scales(), dyadic.count(), power};
  grid.fft_length = nfft;
  if (!forward_engine(x, n, grid, ComplexColumns{z, n, &finite}))
    return Outcome::no_memory;
  return finite ? Outcome::done : Outcome::overflow;
}

// What the inverse reads besides the grid: R's objects, checked.
struct InverseArgs {
  const double *values;
  bool complex;
  index_t n;
  const int *columns;  // one-based, increasing; null for all
  index_t count;       // the number of columns used
  const double *weight;
  const int *mask;
  bool equalise;
  double floor;
  index_t nfft;
};

Outcome inverse(const InverseArgs &in, const GridArgs &a, double *rec) {
  ScaleGrid dyadic;
  Vector used;
  if (!dyadic.make(a.octaves, a.voices, a.smin) || !used.allocate(in.count))
    return Outcome::no_memory;
  // The scales of the columns used, zero-based.
  double *scales = used.data();
  for (index_t b = 0; b < in.count; ++b)
    scales[b] = dyadic.scales()[in.columns == nullptr ? b : in.columns[b] - 1];
  Grid whole{a.dt, a.omega0, dyadic.scales(), dyadic.count(), kEnergyPower};
  Grid chosen{a.dt, a.omega0, scales, in.count, kEnergyPower};
  whole.fft_length = chosen.fft_length = in.nfft;
  const Equaliser eq{&whole, in.floor};
  bool finite = true;
  const WeightedColumns cols{in.values, in.complex, in.n,   in.columns,
                             in.weight, in.mask,    &finite};
  if (!inverse_engine(cols, in.n, chosen, ComplexView<>{rec, rec + 1, 2},
                      in.equalise ? &eq : nullptr))
    return Outcome::no_memory;
  if (!finite) return Outcome::bad_coefficients;
  return all_finite(rec, 2 * in.n) ? Outcome::done : Outcome::overflow;
}

// The matrix's shape, n x J; only its dim attribute is read, so a
// transform keeps its class and attributes and is not copied.
index_t coefficient_rows(SEXP coef, int J) {
  if (TYPEOF(coef) != CPLXSXP && TYPEOF(coef) != REALSXP)
    refuse("coef", "a complex or numeric matrix, one column per scale");
  SEXP dim = Rf_getAttrib(coef, R_DimSymbol);
  if (TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2)
    refuse("coef", "a complex or numeric matrix, one column per scale");
  const int n = INTEGER(dim)[0];
  if (n < 1 || n > kMaxPoints) refuse("coef", "a matrix of 1 to 2^30 rows");
  if (INTEGER(dim)[1] != J)
    refuse("coef", "a matrix of octaves * voices + 1 columns");
  return n;
}

const int *column_choice(SEXP columns, int J, index_t *count) {
  *count = J;
  if (Rf_isNull(columns)) return nullptr;
  if (TYPEOF(columns) != INTSXP || XLENGTH(columns) < 1 || XLENGTH(columns) > J)
    refuse("columns", "NULL or increasing column numbers of the grid");
  const int *c = INTEGER(columns);
  for (R_xlen_t b = 0; b < XLENGTH(columns); ++b)
    if (c[b] < 1 || c[b] > J || (b > 0 && c[b] <= c[b - 1]))
      refuse("columns", "NULL or increasing column numbers of the grid");
  *count = XLENGTH(columns);
  return c;
}

InverseArgs inverse_args(SEXP coef, const GridArgs &a, SEXP weight,
                         SEXP columns, SEXP mask, SEXP equalise, SEXP nfft) {
  InverseArgs in;
  in.n = coefficient_rows(coef, a.J);
  in.nfft = fft_length(nfft, in.n);
  in.complex = TYPEOF(coef) == CPLXSXP;
  in.values =
      in.complex ? reinterpret_cast<const double *>(COMPLEX(coef)) : REAL(coef);
  in.columns = column_choice(columns, a.J, &in.count);
  in.weight = nullptr;
  if (!Rf_isNull(weight)) {
    if (TYPEOF(weight) != REALSXP || XLENGTH(weight) != a.J ||
        !all_finite(REAL(weight), a.J))
      refuse("weight", "NULL or a finite weight per column");
    in.weight = REAL(weight);
  }
  in.mask = nullptr;
  if (!Rf_isNull(mask)) {
    if (TYPEOF(mask) != LGLSXP || XLENGTH(mask) != in.n * a.J)
      refuse("mask", "NULL or a logical matrix of the shape of `coef`");
    in.mask = LOGICAL(mask);
  }
  in.equalise = !Rf_isNull(equalise);
  in.floor = 0.0;
  if (in.equalise) {
    if (TYPEOF(equalise) != REALSXP || XLENGTH(equalise) != 1 ||
        !(REAL(equalise)[0] >= 0.0 && REAL(equalise)[0] < 1.0))
      refuse("equalise", "NULL or a single number from 0 to below 1");
    in.floor = REAL(equalise)[0];
  }
  return in;
}

}  // namespace
}  // namespace talvo

// The transform of the real series x (a double vector of n values) on the
// grid of smin, octaves and voices, on an FFT of nfft points (0: the
// smallest power of two >= n): an n x J complex matrix.
TALVO_R_ENTRY SEXP cwtmorlet_call(SEXP x, SEXP dt, SEXP smin, SEXP octaves,
                                  SEXP voices, SEXP omega0, SEXP power,
                                  SEXP nfft) {
  using namespace talvo;
  if (TYPEOF(x) != REALSXP || XLENGTH(x) < 1 || XLENGTH(x) > kMaxPoints)
    refuse("x", "a double vector of length 1 to 2^30");
  if (!all_finite(REAL(x), XLENGTH(x))) refuse("x", "free of NA, NaN and Inf");
  const GridArgs a = grid_args(dt, smin, octaves, voices, omega0);
  const int p = whole_number(power, "power", -3, 3);
  const index_t n = XLENGTH(x);
  const index_t L = fft_length(nfft, n);
  SEXP out = PROTECT(Rf_allocMatrix(CPLXSXP, static_cast<int>(n), a.J));
  prefer_huge_pages(reinterpret_cast<double *>(COMPLEX(out)), 2 * n * a.J);
  const Outcome outcome =
      forward(REAL(x), n, a, p, L, reinterpret_cast<double *>(COMPLEX(out)));
  UNPROTECT(1);
  report(outcome);
  return out;
}

// The reconstruction (power 1 weights s^(-1/2)) from the n x J matrix coef,
// complex or numeric, over the columns `columns` (NULL: all), each column
// c times weight[c] (NULL: 1), values whose entry in the logical matrix
// mask is not TRUE taken as 0 (NULL: none), and with `equalise` a number,
// divided by the whole grid's response floored at equalise times its
// maximum, on an FFT of nfft points (0: the smallest power of two >= n): a
// complex vector of n values.
TALVO_R_ENTRY SEXP invmorlet_call(SEXP coef, SEXP dt, SEXP smin, SEXP octaves,
                                  SEXP voices, SEXP omega0, SEXP weight,
                                  SEXP columns, SEXP mask, SEXP equalise,
                                  SEXP nfft) {
  using namespace talvo;
  const GridArgs a = grid_args(dt, smin, octaves, voices, omega0);
  const InverseArgs in =
      inverse_args(coef, a, weight, columns, mask, equalise, nfft);
  SEXP rec = PROTECT(Rf_allocVector(CPLXSXP, in.n));
  prefer_huge_pages(reinterpret_cast<double *>(COMPLEX(rec)), 2 * in.n);
  const Outcome outcome =
      inverse(in, a, reinterpret_cast<double *>(COMPLEX(rec)));
  UNPROTECT(1);
  report(outcome);
  return rec;
}
