// The entries R calls through .External for two and three series: the
// coherence of two transforms where R holds them, the analyses from the
// series themselves, and their Monte-Carlo thresholds, with R's random
// numbers and R's console.
//
// R's error() jumps over C++ frames, so each entry checks its arguments
// and allocates (and protects) its result first, runs the numerics in a
// function of their own whose scratch is released when it returns, and
// only then reports a failure to R. Large results are advised for huge
// pages before their first write, as the transform's are (call.cpp).
#include <cmath>
#include <initializer_list>
#include <limits>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../analysis/areawise.h"
#include "../analysis/coherence.h"
#include "../analysis/three_series.h"
#include "arguments.h"
#include "r_entry.h"
#include "r_list.h"
#include "r_monitor.h"
#include "r_normal.h"

namespace talvo {
namespace {

// The grid both entries share: dt, omega0, the scales and the voices per
// octave that set the boxcar's width, a whole number of the range
// cwt_morlet() accepts (more would make a boxcar wider than any grid).
struct PairGrid {
  Grid grid;
  double voices;
};

// dt, omega0 and the scales, of at most the scales cwt_morlet() takes,
// for transforms in the energy normalisation.
Grid scale_grid(const EntryArgs &in) {
  const double dt = in.positive_number("dt");
  const double omega0 = in.positive_number("omega0");
  const SEXP scales = in.positive_numbers("scales");
  in.need(XLENGTH(scales) <= kMaxScales, "scales", "at most 2^24 scales");
  return Grid{dt, Morlet{omega0}, REAL(scales),
              static_cast<index_t>(XLENGTH(scales)), kEnergyPower};
}

PairGrid pair_grid(const EntryArgs &in) {
  const Grid grid = scale_grid(in);
  const char *what = "a single whole number from 1 to 2^24 - 1 (a double)";
  const double voices = in.number("voices", 1.0, kMaxScales - 1, what);
  in.need(voices == std::floor(voices), "voices", what);
  return PairGrid{grid, voices};
}

// What the entries from a pair's series take besides the grid: x, y of
// its length, and a threshold per scale for the mask.
struct PairInput {
  index_t n;
  const double *x, *y, *threshold;
};

PairInput pair_input(const EntryArgs &in, index_t J) {
  const SEXP x = in.series("x"), y = in.series("y");
  in.need(XLENGTH(y) == XLENGTH(x), "y", "a double vector of the length of `x`");
  const SEXP threshold = in.vector("threshold", REALSXP, J,
                                   "a double vector of one number per scale");
  return PairInput{XLENGTH(x), REAL(x), REAL(y), REAL(threshold)};
}


// The loop with every C++ object it needs; all of them are gone when it
// returns. With area (its areas member ignored) the pairs' patches too,
// whose level quantile goes into critical.
Outcome run_surrogates(index_t n, const PairGrid &g, SurrogateDesign design,
                       const AreaPass *area, SEXP token, bool show,
                       double *threshold, double *average_threshold,
                       double *critical) {
  RNormal noise;
  RLoopMonitor monitor(token, show ? "surrogates" : nullptr);
  PatchAreas areas;
  AreaPass pass{};
  if (area != nullptr) {
    if (!areas.prepare(n, g.grid.count)) return Outcome::no_memory;
    pass = *area;
    pass.areas = &areas;
    design.area = &pass;
  }
  const Outcome outcome =
      coherence_thresholds(n, g.grid, g.voices, design, noise, monitor,
                           threshold, average_threshold);
  if (area != nullptr) *critical = areas.quantile(design.level);
  return outcome;
}

// The three-series loop with every C++ object it needs, as run_surrogates().
Outcome run_triples(index_t n, const PairGrid &g, const TripleDesign &design,
                    SEXP token, bool show, double *partial, double *multiple,
                    double *partial_average, double *multiple_average) {
  RNormal noise;
  RLoopMonitor monitor(token, show ? "surrogates" : nullptr);
  return three_series_thresholds(n, g.grid, g.voices, design, noise, monitor,
                                 partial, multiple, partial_average,
                                 multiple_average);
}

// The end of an entry whose results, one per item, are the entry's only
// protected objects: their named list when the computation is done, the
// protections undone, and the failure reported (an R error) otherwise.
SEXP finish(Outcome outcome,
            std::initializer_list<std::pair<const char *, SEXP>> items,
            const char *entry, const char *what) {
  const SEXP out = outcome == Outcome::done ? named_list(items) : R_NilValue;
  UNPROTECT(static_cast<int>(items.size()));
  report(outcome, entry, what);
  return out;
}

// What both loops' entries take besides the grid: n, `series` lag-1
// coefficients in (-1, 1), the number of surrogates (the argument
// `count`), the level, the n x J mask, the progress flag and the
// transforms' FFT length nfft.
struct LoopArgs {
  index_t n;
  const double *lag1;
  int count;
  double level;
  const int *mask;
  bool show;
  int nfft;
};

LoopArgs loop_args(const EntryArgs &in, R_xlen_t series, const char *what,
                   const char *count, index_t J) {
  LoopArgs a;
  a.n = in.whole_number("n", 1, 1 << 30,
                        "a single whole number from 1 to 2^30 (an R integer)");
  const SEXP lag1 = in.vector("lag1", REALSXP, series, what);
  for (R_xlen_t i = 0; i < series; ++i)
    in.need(std::fabs(REAL(lag1)[i]) < 1.0, "lag1", what);
  a.lag1 = REAL(lag1);
  a.count = in.whole_number(count, 0, std::numeric_limits<int>::max(),
                            "a single whole number of 0 or more (an R "
                            "integer)");
  a.level = in.number("level", 0.0, 1.0, "a single number between 0 and 1");
  in.need(a.level > 0.0 && a.level < 1.0, "level",
          "a single number between 0 and 1");
  a.mask = LOGICAL(in.vector("mask", LGLSXP, a.n * J,
                             "a logical matrix of n rows, one column per "
                             "scale"));
  a.show = in.flag("progress");
  a.nfft = in.fft_length("nfft", a.n);
  return a;
}

// The surrogates' grid: the transforms' FFT length on the pair's grid.
PairGrid on_fft_length(PairGrid g, int nfft) {
  g.grid.fft_length = nfft;
  return g;
}

bool per_scale(SEXP x, int type, R_xlen_t J) {
  return TYPEOF(x) == type && XLENGTH(x) == J;
}

}  // namespace
}  // namespace talvo

// list(coherence, phase, mask): R^2 and phase (numeric n x J matrices) of
// the series x and y (double vectors of one length,
// centred, each divided by its largest magnitude) transformed on an FFT of
// nfft points (0: the smallest power of two >= n), and whether R^2 exceeds
// the scale's threshold (logical n x J, FALSE where the threshold is NA):
// each scale's two columns of the transforms are made as the smoothing
// reaches them, and the transforms are never held whole.
TALVO_R_ENTRY SEXP coherence_series_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"x",      "y",         "dt",
                                      "omega0", "scales",    "voices",
                                      "threshold", "nfft"};
  const EntryArgs in(args, "coherence_series_call", names);
  PairGrid g = pair_grid(in);
  const index_t J = g.grid.count;
  const PairInput p = pair_input(in, J);
  g.grid.fft_length = in.fft_length("nfft", p.n);
  SEXP rsq = PROTECT(fresh_matrix(REALSXP, p.n, J));
  SEXP phase = PROTECT(fresh_matrix(REALSXP, p.n, J));
  SEXP mask = PROTECT(fresh_matrix(LGLSXP, p.n, J));
  const Outcome outcome = series_coherence(
      p.x, p.y, p.n, g.grid, g.voices, p.threshold,
      CoherenceOut{REAL(rsq), REAL(phase)}, LOGICAL(mask));
  return finish(outcome, {{"coherence", rsq}, {"phase", phase}, {"mask", mask}},
                "coherence_series_call", "the coherence");
}

// list(cross, power, phase, mask): the cross-wavelet transform W_x W_y* of
// the series x and y (double vectors of one length, centred) on the grid
// of scales in the energy normalisation, a complex n x J matrix, its
// modulus and argument (numeric n x J) and whether the modulus exceeds the
// scale's threshold (logical n x J), made a scale at a time on an FFT of
// nfft points (0: the smallest power of two >= n): neither transform is
// held whole.
TALVO_R_ENTRY SEXP cross_wavelet_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"x",      "y",         "dt",   "omega0",
                                      "scales", "threshold", "nfft"};
  const EntryArgs in(args, "cross_wavelet_call", names);
  Grid grid = scale_grid(in);
  const PairInput p = pair_input(in, grid.count);
  grid.fft_length = in.fft_length("nfft", p.n);
  SEXP cross = PROTECT(fresh_matrix(CPLXSXP, p.n, grid.count));
  SEXP power = PROTECT(fresh_matrix(REALSXP, p.n, grid.count));
  SEXP phase = PROTECT(fresh_matrix(REALSXP, p.n, grid.count));
  SEXP mask = PROTECT(fresh_matrix(LGLSXP, p.n, grid.count));
  const Outcome outcome = series_cross_wavelet(
      p.x, p.y, p.n, grid, p.threshold,
      CrossOut{reinterpret_cast<double *>(COMPLEX(cross)), REAL(power),
               REAL(phase), LOGICAL(mask)});
  return finish(outcome,
                {{"cross", cross}, {"power", power}, {"phase", phase},
                 {"mask", mask}},
                "cross_wavelet_call", "the cross-wavelet transform");
}

// The per-scale level-quantiles of the coherence of `pairs` AR(1)
// surrogate pairs of n points with the lag-1 coefficients lag1[0], lag1[1]
// over the coefficients where the logical n x J mask is TRUE, then those of
// each pair's coherence averaged over those coefficients, transformed on an
// FFT of nfft points (0: the smallest power of two >= n); with series a
// list of the two series (n doubles each) the pairs are their Fourier
// phase-randomised surrogates instead: a numeric vector of 2 J values, NA
// where the mask admits none. With area a list(threshold, cell, first,
// last) of J values each, the pairs' coherence is also tested at those
// thresholds, and the level quantile of the areas of its patches wholly
// within the zero-based rows first ... last of each scale (a coefficient
// of scale j covering cell[j]) is the result's attribute "critical_area"
// (NA when there were none).
TALVO_R_ENTRY SEXP coherence_sim_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {
      "n",    "dt",       "omega0", "scales", "voices", "lag1", "pairs",
      "level", "mask", "progress", "nfft",   "series", "area"};
  const EntryArgs in(args, "coherence_sim_call", names);
  const index_t J = XLENGTH(in.positive_numbers("scales"));
  const LoopArgs a =
      loop_args(in, 2, "two numbers between -1 and 1", "pairs", J);
  const PairGrid g = on_fft_length(pair_grid(in), a.nfft);
  const SEXP series = in["series"];
  const bool fourier = !Rf_isNull(series);
  in.need(!fourier ||
              (TYPEOF(series) == VECSXP && XLENGTH(series) == 2 &&
               per_scale(VECTOR_ELT(series, 0), REALSXP, a.n) &&
               per_scale(VECTOR_ELT(series, 1), REALSXP, a.n)),
          "series", "NULL or a list of two series of n doubles");
  const SEXP area = in["area"];
  const bool areawise = !Rf_isNull(area);
  in.need(!areawise ||
              (TYPEOF(area) == VECSXP && XLENGTH(area) == 4 &&
               per_scale(VECTOR_ELT(area, 0), REALSXP, J) &&
               per_scale(VECTOR_ELT(area, 1), REALSXP, J) &&
               per_scale(VECTOR_ELT(area, 2), INTSXP, J) &&
               per_scale(VECTOR_ELT(area, 3), INTSXP, J)),
          "area", "NULL or a list of thresholds, cells, first and last rows");
  AreaPass pass{};
  if (areawise)
    pass = AreaPass{nullptr, REAL(VECTOR_ELT(area, 0)),
                    REAL(VECTOR_ELT(area, 1)), INTEGER(VECTOR_ELT(area, 2)),
                    INTEGER(VECTOR_ELT(area, 3))};
  SEXP token = PROTECT(R_MakeUnwindCont());
  // The pointwise thresholds, then those of the averages over time.
  SEXP threshold = PROTECT(Rf_allocVector(REALSXP, 2 * J));
  SEXP critical = PROTECT(Rf_allocVector(REALSXP, 1));
  REAL(critical)[0] = NA_REAL;
  const SurrogateDesign design{
      a.lag1[0],
      a.lag1[1],
      a.count,
      a.level,
      a.mask,
      fourier ? REAL(VECTOR_ELT(series, 0)) : nullptr,
      fourier ? REAL(VECTOR_ELT(series, 1)) : nullptr};
  GetRNGstate();
  const Outcome outcome = run_surrogates(
      a.n, g, design, areawise ? &pass : nullptr, token, a.show,
      REAL(threshold), REAL(threshold) + J, REAL(critical));
  PutRNGstate();
  if (std::isnan(REAL(critical)[0])) REAL(critical)[0] = NA_REAL;
  if (areawise) Rf_setAttrib(threshold, Rf_install("critical_area"), critical);
  UNPROTECT(3);
  report(outcome, "coherence_sim_call", "the coherence's significance", token);
  return threshold;
}

// list(coherence, phase, mask) with partial TRUE: the partial coherence of
// y with x given z and its phase; list(coherence, mask) with partial FALSE:
// the multiple coherence of y with x and z; the mask whether the measure
// exceeds the scale's threshold (logical n x J, FALSE where the threshold
// is NA). From the series y, x and z themselves (double vectors of one
// length, centred, each divided by its largest magnitude) transformed on
// the grid of scales in the energy normalisation on an FFT of nfft points
// (0: the smallest power of two >= n), a scale at a time: no transform is
// held whole.
TALVO_R_ENTRY SEXP three_series_series_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"y",      "x",      "z",
                                      "dt",     "omega0", "scales",
                                      "voices", "threshold", "nfft",
                                      "partial"};
  const EntryArgs in(args, "three_series_series_call", names);
  PairGrid g = pair_grid(in);
  const index_t J = g.grid.count;
  const SEXP y = in.series("y"), x = in.series("x"), z = in.series("z");
  in.need(XLENGTH(x) == XLENGTH(y), "x", "a double vector of the length of `y`");
  in.need(XLENGTH(z) == XLENGTH(y), "z", "a double vector of the length of `y`");
  const double *threshold = REAL(in.vector(
      "threshold", REALSXP, J, "a double vector of one number per scale"));
  const index_t n = XLENGTH(y);
  g.grid.fft_length = in.fft_length("nfft", n);
  const bool partial = in.flag("partial");
  SEXP value = PROTECT(fresh_matrix(REALSXP, n, J));
  SEXP mask = PROTECT(fresh_matrix(LGLSXP, n, J));
  SEXP phase = partial ? PROTECT(fresh_matrix(REALSXP, n, J)) : R_NilValue;
  const ThreeSeriesOut out{
      partial ? ThreeMeasure::partial : ThreeMeasure::multiple, REAL(value),
      partial ? REAL(phase) : nullptr, LOGICAL(mask)};
  const Outcome outcome = series_three_coherence(
      REAL(y), REAL(x), REAL(z), n, g.grid, g.voices, threshold, out);
  const char *what = "the three-series coherence";
  const char *entry = "three_series_series_call";
  // finish() undoes one protection per item: three, or two without the
  // phase.
  if (partial)
    return finish(outcome,
                  {{"coherence", value}, {"phase", phase}, {"mask", mask}},
                  entry, what);
  return finish(outcome, {{"coherence", value}, {"mask", mask}}, entry, what);
}

// list(partial, multiple, partial_average, multiple_average): per scale
// the level-quantiles of the partial and of the multiple coherence of
// `triples` AR(1) surrogate triples of n points with the lag-1
// coefficients lag1[0 ... 2] (y, x, z) over the coefficients where the
// logical n x J mask is TRUE, and those of the two measures averaged over
// those coefficients, transformed on an FFT of nfft points (0: the
// smallest power of two >= n): four numeric vectors of J values, NA where
// the mask admits none.
TALVO_R_ENTRY SEXP three_series_sim_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"n",      "dt",   "omega0",  "scales",
                                      "voices", "lag1", "triples", "level",
                                      "mask",   "progress", "nfft"};
  const EntryArgs in(args, "three_series_sim_call", names);
  const index_t J = XLENGTH(in.positive_numbers("scales"));
  const LoopArgs a =
      loop_args(in, 3, "three numbers between -1 and 1", "triples", J);
  const PairGrid g = on_fft_length(pair_grid(in), a.nfft);
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP partial = PROTECT(Rf_allocVector(REALSXP, J));
  SEXP multiple = PROTECT(Rf_allocVector(REALSXP, J));
  SEXP partial_average = PROTECT(Rf_allocVector(REALSXP, J));
  SEXP multiple_average = PROTECT(Rf_allocVector(REALSXP, J));
  const TripleDesign design{a.lag1[0], a.lag1[1], a.lag1[2],
                            a.count,   a.level,   a.mask};
  GetRNGstate();
  const Outcome outcome = run_triples(
      a.n, g, design, token, a.show, REAL(partial), REAL(multiple),
      REAL(partial_average), REAL(multiple_average));
  PutRNGstate();
  SEXP out = named_list({{"partial", partial},
                         {"multiple", multiple},
                         {"partial_average", partial_average},
                         {"multiple_average", multiple_average}});
  UNPROTECT(5);
  report(outcome, "three_series_sim_call",
         "the three-series coherence's significance", token);
  return out;
}
