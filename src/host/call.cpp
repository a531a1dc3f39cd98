// The entries R calls through .External for one series, found by name as
// the .C entries are. They take R's own objects: the forward entry
// allocates the result, an R complex matrix of n rows (time) and J columns
// (scales), and the engine writes each scale's column straight into it;
// the inverse entry hands R's complex or numeric matrix to the engine where
// it lies, and the per-column weight, the choice of columns and the mask
// are applied while a column is gathered. No copy of the coefficients is
// made, and n * J may exceed 2^31 - 1 (R's long vectors).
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

#include <algorithm>
#include <cmath>
#include <limits>

#include "../wavelet/dyadic.h"
#include "../wavelet/engine.h"
#include "arguments.h"
#include "r_entry.h"

namespace talvo {
namespace {

static_assert(sizeof(Rcomplex) == 2 * sizeof(double),
              "R's complex values are two doubles side by side");

struct GridArgs {
  double dt, smin, omega0;
  int octaves, voices, J;
};

constexpr int kIntMax = std::numeric_limits<int>::max();

GridArgs grid_args(const EntryArgs &in) {
  GridArgs g;
  g.dt = in.positive_number("dt");
  g.smin = in.positive_number("smin");
  g.omega0 = in.positive_number("omega0");
  g.octaves = in.whole_number("octaves", 0, kIntMax,
                              "a single whole number of 0 or more (an R "
                              "integer)");
  g.voices = in.whole_number("voices", 1, kMaxScales - 1,
                             "a single whole number from 1 to 2^24 - 1 (an R "
                             "integer)");
  in.need(grid_size(g.octaves, g.voices) <= kMaxScales, "octaves",
          "such that octaves * voices + 1 is at most 2^24 scales");
  g.J = static_cast<int>(grid_size(g.octaves, g.voices));
  return g;
}

Outcome forward(const double *x, index_t n, const GridArgs &a, int power,
                index_t nfft, double *z) {
  ScaleGrid dyadic;
  if (!dyadic.make(a.octaves, a.voices, a.smin)) return Outcome::no_memory;
  bool finite = true;
  Grid grid{a.dt, Morlet{a.omega0}, dyadic.scales(), dyadic.count(), power};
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
  Grid whole{a.dt, Morlet{a.omega0}, dyadic.scales(), dyadic.count(),
             kEnergyPower};
  Grid chosen{a.dt, Morlet{a.omega0}, scales, in.count, kEnergyPower};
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
index_t coefficient_rows(const EntryArgs &in, int J) {
  const SEXP coef = in["coef"];
  const char *what = "a complex or numeric matrix, one column per scale";
  in.need(TYPEOF(coef) == CPLXSXP || TYPEOF(coef) == REALSXP, "coef", what);
  SEXP dim = Rf_getAttrib(coef, R_DimSymbol);
  in.need(TYPEOF(dim) == INTSXP && XLENGTH(dim) == 2, "coef", what);
  const int n = INTEGER(dim)[0];
  in.need(n >= 1 && n <= kMaxPoints, "coef", "a matrix of 1 to 2^30 rows");
  in.need(INTEGER(dim)[1] == J, "coef",
          "a matrix of octaves * voices + 1 columns");
  return n;
}

const int *column_choice(const EntryArgs &in, int J, index_t *count) {
  *count = J;
  const SEXP columns = in["columns"];
  if (Rf_isNull(columns)) return nullptr;
  const char *what = "NULL or increasing column numbers of the grid";
  in.need(TYPEOF(columns) == INTSXP && XLENGTH(columns) >= 1 &&
              XLENGTH(columns) <= J,
          "columns", what);
  const int *c = INTEGER(columns);
  for (R_xlen_t b = 0; b < XLENGTH(columns); ++b)
    in.need(c[b] >= 1 && c[b] <= J && (b == 0 || c[b] > c[b - 1]), "columns",
            what);
  *count = XLENGTH(columns);
  return c;
}

InverseArgs inverse_args(const EntryArgs &in, const GridArgs &a) {
  InverseArgs v;
  v.n = coefficient_rows(in, a.J);
  v.nfft = in.fft_length("nfft", v.n);
  const SEXP coef = in["coef"];
  v.complex = TYPEOF(coef) == CPLXSXP;
  v.values =
      v.complex ? reinterpret_cast<const double *>(COMPLEX(coef)) : REAL(coef);
  v.columns = column_choice(in, a.J, &v.count);
  v.weight = nullptr;
  const SEXP weight = in["weight"];
  if (!Rf_isNull(weight)) {
    in.need(TYPEOF(weight) == REALSXP && XLENGTH(weight) == a.J &&
                all_finite(REAL(weight), a.J),
            "weight", "NULL or a finite weight per column");
    v.weight = REAL(weight);
  }
  v.mask = nullptr;
  const SEXP mask = in["mask"];
  if (!Rf_isNull(mask)) {
    in.need(TYPEOF(mask) == LGLSXP && XLENGTH(mask) == v.n * a.J, "mask",
            "NULL or a logical matrix of the shape of `coef`");
    v.mask = LOGICAL(mask);
  }
  const SEXP equalise = in["equalise"];
  v.equalise = !Rf_isNull(equalise);
  v.floor = v.equalise
                ? in.number("equalise", 0.0, std::nextafter(1.0, 0.0),
                            "NULL or a single number from 0 to below 1")
                : 0.0;
  return v;
}

}  // namespace
}  // namespace talvo

// The transform of the real series x (a double vector of n values) on the
// grid of smin, octaves and voices, on an FFT of nfft points (0: the
// smallest power of two >= n): an n x J complex matrix.
TALVO_R_ENTRY SEXP cwtmorlet_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"x",      "dt",     "smin",  "octaves",
                                      "voices", "omega0", "power", "nfft"};
  const EntryArgs in(args, "cwtmorlet_call", names);
  const SEXP x = in.series("x");
  const GridArgs a = grid_args(in);
  const int p = in.whole_number("power", -3, 3,
                                "a single whole number from -3 to 3 (an R "
                                "integer)");
  const index_t n = XLENGTH(x);
  const index_t L = in.fft_length("nfft", n);
  SEXP out = PROTECT(Rf_allocMatrix(CPLXSXP, static_cast<int>(n), a.J));
  prefer_huge_pages(reinterpret_cast<double *>(COMPLEX(out)), 2 * n * a.J);
  const Outcome outcome =
      forward(REAL(x), n, a, p, L, reinterpret_cast<double *>(COMPLEX(out)));
  UNPROTECT(1);
  report(outcome, "cwtmorlet_call", "the transform");
  return out;
}

namespace talvo {
namespace {

// Whether each column j of the n x J complex matrix w (R's layout) is the
// transform of x at scale j of the grid, on an FFT of nfft points: every
// real and imaginary part within tol of the largest of its column (the
// largest absolute part), all finite. One scale at a time, with the
// engine's own per-scale transform, whose values are those the forward
// writes into the column: nothing of the matrix's size is made, and the
// first column that differs ends the pass.
Outcome same_transform(const double *x, index_t n, const GridArgs &a,
                       int power, index_t nfft, const Rcomplex *w, double tol,
                       bool *same) {
  *same = false;
  ScaleGrid dyadic;
  if (!dyadic.make(a.octaves, a.voices, a.smin)) return Outcome::no_memory;
  Grid grid{a.dt, Morlet{a.omega0}, dyadic.scales(), dyadic.count(), power};
  grid.fft_length = nfft;
  ScaleTransform transform;
  Vector store;
  // The column's real and imaginary parts side by side, 2 n doubles: a
  // whole number of the scratch's 2 MiB pages where n is a power of two.
  if (!transform.allocate(n, grid) || !store.allocate(2 * n))
    return Outcome::no_memory;
  transform.prepare(x);
  const ComplexView<> c{store.data(), store.data() + n};
  for (index_t j = 0; j < grid.count; ++j) {
    if (!transform.column(j, c)) return Outcome::done;
    // The engine's values are finite (column() said so).
    const double *column = reinterpret_cast<const double *>(w + j * n);
    if (!column_agrees(c, column, n, tol)) return Outcome::done;
  }
  *same = true;
  return Outcome::done;
}

}  // namespace
}  // namespace talvo

// Whether the n x J complex matrix w is the transform of the real series x
// (n values) on the grid of smin, octaves and voices at this power, on an
// FFT of nfft points (0: the smallest power of two >= n), to tol of each
// column's largest part: TRUE or FALSE.
TALVO_R_ENTRY SEXP same_transform_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"x",      "w",      "dt",    "smin",
                                      "octaves", "voices", "omega0", "power",
                                      "nfft",   "tol"};
  const EntryArgs in(args, "same_transform_call", names);
  const SEXP x = in.series("x");
  const GridArgs a = grid_args(in);
  const int p = in.whole_number("power", -3, 3,
                                "a single whole number from -3 to 3 (an R "
                                "integer)");
  const index_t n = XLENGTH(x);
  const index_t L = in.fft_length("nfft", n);
  const SEXP w = in.vector("w", CPLXSXP, n * a.J,
                           "a complex matrix of the series' length by the "
                           "grid's scales");
  const double tol = in.number("tol", 0.0, 1.0, "a single number from 0 to 1");
  bool same = false;
  const Outcome outcome = same_transform(REAL(x), n, a, p, L, COMPLEX(w), tol,
                                         &same);
  report(outcome, "same_transform_call", "the comparison");
  return Rf_ScalarLogical(same ? TRUE : FALSE);
}

namespace talvo {
namespace {

Outcome band_pass(const double *x, index_t n, const GridArgs &a, int power,
                  index_t nfft, const int *columns, index_t count,
                  double floor, Rcomplex *rec, const Rcomplex *coef,
                  double tol, bool *same) {
  ScaleGrid dyadic;
  if (!dyadic.make(a.octaves, a.voices, a.smin)) return Outcome::no_memory;
  Grid grid{a.dt, Morlet{a.omega0}, dyadic.scales(), dyadic.count(), power};
  grid.fft_length = nfft;
  const ComplexView<> out =
      interleaved_columns(reinterpret_cast<double *>(rec), n).column_of(0);
  return band_pass_engine(x, n, grid, columns, count, floor, out,
                          reinterpret_cast<const double *>(coef), tol, same)
             ? Outcome::done
             : Outcome::no_memory;
}

// The share of the padded times on one side of the series: for each scale
// columns[c] (from 1), the transform of x (n values, zeros after them) on
// the whole circle of nfft times, kept only at the padded times nearer to
// the series' last value (sides[c] == 1) or to its first (sides[c] == 2),
// the circle's far half of the padding counting as before the first, and
// brought back by the inverse of that one scale, divided by the whole
// grid's response floored at `floor` (the division is linear, so that a
// scale at a time sums to the division of the sum). Added to out[0 ...
// n-1]. Scratch: the series on the circle, one column and one result of
// nfft values, the per-scale transform's and the inverse's spectra.
Outcome sided_share(const double *x, index_t n, const GridArgs &a,
                    index_t nfft, const int *columns, const int *sides,
                    index_t count, double floor, Rcomplex *out) {
  ScaleGrid dyadic;
  if (!dyadic.make(a.octaves, a.voices, a.smin)) return Outcome::no_memory;
  Grid grid{a.dt, Morlet{a.omega0}, dyadic.scales(), dyadic.count(), 1};
  grid.fft_length = nfft;
  ScaleTransform transform;
  Vector circle, column, rec;
  if (!transform.allocate(nfft, grid) || !circle.allocate(nfft) ||
      !column.allocate(2 * nfft) || !rec.allocate(2 * nfft))
    return Outcome::no_memory;
  std::copy(x, x + n, circle.data());
  std::fill(circle.data() + n, circle.data() + nfft, 0.0);
  transform.prepare(circle.data());
  const ComplexView<> c = interleaved_columns(column.data(), nfft).column_of(0);
  const ComplexView<> r = interleaved_columns(rec.data(), nfft).column_of(0);
  const Equaliser equaliser{&grid, floor};
  // Padded time p (from 0, p >= n) lies after the last value when
  // p + 1 - n <= nfft - p, as the mask's continuation counts it.
  for (index_t k = 0; k < count; ++k) {
    const index_t j = columns[k] - 1;
    if (!transform.column(j, c)) return Outcome::overflow;
    for (index_t t = 0; t < nfft; ++t) {
      const bool after_last = t + 1 - n <= nfft - t;
      const bool kept = t >= n && (after_last ? sides[k] == 1 : sides[k] == 2);
      if (!kept) column.data()[2 * t] = column.data()[2 * t + 1] = 0.0;
    }
    Grid one{a.dt, Morlet{a.omega0}, dyadic.scales() + j, 1, 1};
    one.fft_length = nfft;
    bool finite = true;
    const WeightedColumns in{column.data(), true, nfft, nullptr,
                             nullptr,       nullptr, &finite};
    if (!inverse_engine(in, nfft, one, r, &equaliser))
      return Outcome::no_memory;
    if (!finite) return Outcome::overflow;
    for (index_t t = 0; t < n; ++t) {
      out[t].r += rec.data()[2 * t];
      out[t].i += rec.data()[2 * t + 1];
    }
  }
  return Outcome::done;
}

}  // namespace
}  // namespace talvo

// What the padded times on one side of the series add to the equalised
// inverse of the transform of the real series x (n values, zeros beyond
// them on an FFT of nfft points): the scales `columns` (one-based,
// increasing), each kept after the last value (`sides` 1) or before the
// first (2), divided by the whole grid's response floored at `equalise`.
// A complex vector of n values.
TALVO_R_ENTRY SEXP sided_share_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"x",      "dt",      "smin",
                                      "octaves", "voices", "omega0",
                                      "columns", "sides",  "equalise",
                                      "nfft"};
  const EntryArgs in(args, "sided_share_call", names);
  const SEXP x = in.series("x");
  const GridArgs a = grid_args(in);
  const index_t n = XLENGTH(x);
  const index_t L = in.fft_length("nfft", n);
  const SEXP cols = in.vector("columns", INTSXP, -1,
                              "increasing column numbers of the grid (R "
                              "integers)");
  const index_t count = XLENGTH(cols);
  bool ok = true;
  for (index_t c = 0; ok && c < count; ++c) {
    const int v = INTEGER(cols)[c];
    ok = v != NA_INTEGER && v >= 1 && v <= a.J &&
         (c == 0 || v > INTEGER(cols)[c - 1]);
  }
  in.need(ok, "columns", "increasing column numbers of the grid (R integers)");
  const SEXP sides = in.vector("sides", INTSXP, count,
                               "1 or 2 for each column (R integers)");
  for (index_t c = 0; ok && c < count; ++c)
    ok = INTEGER(sides)[c] == 1 || INTEGER(sides)[c] == 2;
  in.need(ok, "sides", "1 or 2 for each column (R integers)");
  const double floor = in.number("equalise", 0.0, std::nextafter(1.0, 0.0),
                                 "a single number from 0 to below 1");
  SEXP out = PROTECT(Rf_allocVector(CPLXSXP, n));
  std::fill(reinterpret_cast<double *>(COMPLEX(out)),
            reinterpret_cast<double *>(COMPLEX(out)) + 2 * n, 0.0);
  const Outcome outcome = sided_share(REAL(x), n, a, L, INTEGER(cols),
                                      INTEGER(sides), count, floor,
                                      COMPLEX(out));
  UNPROTECT(1);
  report(outcome, "sided_share_call", "the padded times' share");
  return out;
}

// The whole FFT circle's equalised inverse of the transform of the real
// series x (n values, zero beyond them on an FFT of nfft points, 0: the
// smallest power of two >= n) over the columns `columns` (NULL: all; one-
// based, increasing) of the grid of smin, octaves and voices, the
// response's floor `equalise`: a complex vector of n values, half the
// band-passed series in its real part. With `w` a complex matrix (else
// NULL), only where w is x's transform on the grid at `power`, to `tol` of
// each column's largest part: NULL where it is not.
TALVO_R_ENTRY SEXP band_pass_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {
      "x",      "w",       "dt",       "smin", "octaves", "voices",
      "omega0", "power",   "columns",  "equalise", "nfft", "tol"};
  const EntryArgs in(args, "band_pass_call", names);
  const SEXP x = in.series("x");
  const GridArgs a = grid_args(in);
  const int p = in.whole_number("power", -3, 3,
                                "a single whole number from -3 to 3 (an R "
                                "integer)");
  const index_t n = XLENGTH(x);
  const index_t L = in.fft_length("nfft", n);
  const SEXP w = in["w"];
  in.need(Rf_isNull(w) || (TYPEOF(w) == CPLXSXP && XLENGTH(w) == n * a.J),
          "w",
          "NULL or a complex matrix of the series' length by the grid's "
          "scales");
  const int *columns = nullptr;
  index_t count = a.J;
  const SEXP cols = in["columns"];
  if (!Rf_isNull(cols)) {
    bool ok = TYPEOF(cols) == INTSXP && XLENGTH(cols) >= 1;
    for (R_xlen_t c = 0; ok && c < XLENGTH(cols); ++c) {
      const int v = INTEGER(cols)[c];
      ok = v != NA_INTEGER && v >= 1 && v <= a.J &&
           (c == 0 || v > INTEGER(cols)[c - 1]);
    }
    in.need(ok, "columns",
            "NULL or increasing column numbers of the grid (R integers)");
    columns = INTEGER(cols);
    count = XLENGTH(cols);
  }
  const double floor = in.number("equalise", 0.0, std::nextafter(1.0, 0.0),
                                 "a single number from 0 to below 1");
  const double tol = in.number("tol", 0.0, 1.0, "a single number from 0 to 1");
  SEXP out = PROTECT(Rf_allocVector(CPLXSXP, n));
  bool same = true;
  const Outcome outcome =
      band_pass(REAL(x), n, a, p, L, columns, count, floor, COMPLEX(out),
                Rf_isNull(w) ? nullptr : COMPLEX(w), tol,
                Rf_isNull(w) ? nullptr : &same);
  UNPROTECT(1);
  report(outcome, "band_pass_call", "the band-pass");
  return same ? out : R_NilValue;
}

// The reconstruction (power 1 weights s^(-1/2)) from the n x J matrix coef,
// complex or numeric, over the columns `columns` (NULL: all), each column
// c times weight[c] (NULL: 1), values whose entry in the logical matrix
// mask is not TRUE taken as 0 (NULL: none), and with `equalise` a number,
// divided by the whole grid's response floored at equalise times its
// maximum, on an FFT of nfft points (0: the smallest power of two >= n): a
// complex vector of n values.
TALVO_R_ENTRY SEXP invmorlet_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {
      "coef",   "dt",     "smin",    "octaves", "voices",  "omega0",
      "weight", "columns", "mask",   "equalise", "nfft"};
  const EntryArgs in(args, "invmorlet_call", names);
  const GridArgs a = grid_args(in);
  const InverseArgs v = inverse_args(in, a);
  SEXP rec = PROTECT(Rf_allocVector(CPLXSXP, v.n));
  prefer_huge_pages(reinterpret_cast<double *>(COMPLEX(rec)), 2 * v.n);
  const Outcome outcome =
      inverse(v, a, reinterpret_cast<double *>(COMPLEX(rec)));
  UNPROTECT(1);
  report(outcome, "invmorlet_call", "the reconstruction");
  return rec;
}
