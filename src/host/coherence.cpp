// The entries R calls through .External for two series: the coherence of
// two transforms where R holds them, and the Monte-Carlo thresholds of the
// coherence, with R's random numbers and R's console.
//
// R's error() jumps over C++ frames, so each entry checks its arguments
// and allocates (and protects) its result first, runs the numerics in a
// function of their own whose scratch is released when it returns, and
// only then reports a failure to R.
#include <cmath>
#include <limits>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../wavelet/coherence.h"
#include "arguments.h"
#include "r_entry.h"
#include "r_monitor.h"
#include "r_normal.h"

namespace talvo {
namespace {

Strided columns_of(SEXP w) {
  return interleaved_columns(reinterpret_cast<const double *>(COMPLEX(w)),
                             Rf_nrows(w));
}

// The grid both entries share: dt, omega0, the scales and the voices per
// octave that set the boxcar's width, a whole number of the range
// cwt_morlet() accepts (more would make a boxcar wider than any grid).
struct PairGrid {
  Grid grid;
  double voices;
};

PairGrid pair_grid(const EntryArgs &in) {
  const double dt = in.positive_number("dt");
  const double omega0 = in.positive_number("omega0");
  const SEXP scales = in.positive_numbers("scales");
  const char *what = "a single whole number from 1 to 2^24 - 1 (a double)";
  const double voices = in.number("voices", 1.0, kMaxScales - 1, what);
  in.need(voices == std::floor(voices), "voices", what);
  return PairGrid{Grid{dt, omega0, REAL(scales),
                       static_cast<index_t>(XLENGTH(scales)), 1},
                  voices};
}

// A complex matrix of at least one row and J columns.
void need_coefficients(const EntryArgs &in, const char *name, R_xlen_t J) {
  const SEXP w = in[name];
  in.need(TYPEOF(w) == CPLXSXP && Rf_isMatrix(w) && Rf_ncols(w) == J &&
              Rf_nrows(w) >= 1,
          name, "a complex matrix, one column per scale");
}

// The loop with every C++ object it needs; all of them are gone when it
// returns.
Outcome run_surrogates(index_t n, const PairGrid &g,
                       const SurrogateDesign &design, SEXP token, bool show,
                       double *threshold) {
  RNormal noise;
  RLoopMonitor monitor(token, show ? "surrogates" : nullptr);
  return coherence_thresholds(n, g.grid, g.voices, design, noise, monitor,
                              threshold);
}

}  // namespace
}  // namespace talvo

// list(coherence, phase): R^2 and phase of the transforms wx and wy
// (complex n x J matrices of the energy normalisation on the grid of
// scales), two numeric n x J matrices.
TALVO_R_ENTRY SEXP coherence_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"wx",     "wy",     "dt",
                                      "omega0", "scales", "voices"};
  const EntryArgs in(args, "coherence_call", names);
  const PairGrid g = pair_grid(in);
  const R_xlen_t J = g.grid.count;
  need_coefficients(in, "wx", J);
  need_coefficients(in, "wy", J);
  const SEXP wx = in["wx"], wy = in["wy"];
  in.need(Rf_nrows(wy) == Rf_nrows(wx), "wy",
          "a complex matrix of the shape of `wx`");
  const int n = Rf_nrows(wx);
  SEXP rsq = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  SEXP phase = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  const bool ok =
      wavelet_coherence(columns_of(wx), columns_of(wy), n, g.grid, g.voices,
                        CoherenceOut{REAL(rsq), REAL(phase)});
  if (!ok) {
    UNPROTECT(2);
    report(Outcome::no_memory, "coherence_call", "the coherence");
  }
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP labels = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_VECTOR_ELT(out, 0, rsq);
  SET_VECTOR_ELT(out, 1, phase);
  SET_STRING_ELT(labels, 0, Rf_mkChar("coherence"));
  SET_STRING_ELT(labels, 1, Rf_mkChar("phase"));
  Rf_setAttrib(out, R_NamesSymbol, labels);
  UNPROTECT(4);
  return out;
}

// The per-scale level-quantiles of the coherence of `pairs` AR(1)
// surrogate pairs of n points with the lag-1 coefficients lag1[0], lag1[1]
// over the coefficients where the logical n x J mask is TRUE: a numeric
// vector of J values, NA where the mask admits none.
TALVO_R_ENTRY SEXP coherence_sim_call(SEXP args) {
  using namespace talvo;
  static const char *const names[] = {"n",     "dt",    "omega0", "scales",
                                      "voices", "lag1", "pairs",  "level",
                                      "mask",  "progress"};
  const EntryArgs in(args, "coherence_sim_call", names);
  const PairGrid g = pair_grid(in);
  const index_t n = in.whole_number(
      "n", 1, 1 << 30, "a single whole number from 1 to 2^30 (an R integer)");
  const SEXP lag1 =
      in.vector("lag1", REALSXP, 2, "two numbers between -1 and 1");
  in.need(std::fabs(REAL(lag1)[0]) < 1.0 && std::fabs(REAL(lag1)[1]) < 1.0,
          "lag1", "two numbers between -1 and 1");
  const int pairs =
      in.whole_number("pairs", 0, std::numeric_limits<int>::max(),
                      "a single whole number of 0 or more (an R integer)");
  const double level = in.number("level", 0.0, 1.0,
                                 "a single number between 0 and 1");
  in.need(level > 0.0 && level < 1.0, "level",
          "a single number between 0 and 1");
  const index_t J = g.grid.count;
  const SEXP mask = in.vector("mask", LGLSXP, n * J,
                              "a logical matrix of n rows, one column per "
                              "scale");
  const bool show = in.flag("progress");
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP threshold = PROTECT(Rf_allocVector(REALSXP, J));
  const SurrogateDesign design{REAL(lag1)[0], REAL(lag1)[1], pairs, level,
                               LOGICAL(mask)};
  GetRNGstate();
  const Outcome outcome =
      run_surrogates(n, g, design, token, show, REAL(threshold));
  PutRNGstate();
  UNPROTECT(2);
  report(outcome, "coherence_sim_call", "the coherence's significance", token);
  return threshold;
}
