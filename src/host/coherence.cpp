// The entries R calls through .Call for two series: the coherence of two
// transforms where R holds them, and the Monte-Carlo thresholds of the
// coherence, with R's random numbers and R's console.
//
// R's error() jumps over C++ frames, so each entry checks its arguments
// and allocates (and protects) its result first, runs the numerics in a
// function of their own whose scratch is released when it returns, and
// only then reports a failure to R. Large results are advised for huge
// pages before their first write, as the transform's are (call.cpp).
#include <chrono>
#include <cmath>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../wavelet/areawise.h"
#include "../wavelet/coherence.h"
#include "../wavelet/three_series.h"
#include "r_entry.h"
#include "r_list.h"
#include "r_normal.h"

namespace talvo {
namespace {

void need(bool ok, const char *name, const char *what) {
  if (!ok) Rf_error("`%s` must be %s", name, what);
}

bool is_number(SEXP x) {
  return TYPEOF(x) == REALSXP && XLENGTH(x) == 1 && std::isfinite(REAL(x)[0]);
}

bool is_positive(SEXP x) { return is_number(x) && REAL(x)[0] > 0.0; }

// A complex matrix of n rows and J columns.
bool is_coefficients(SEXP w, R_xlen_t J) {
  return TYPEOF(w) == CPLXSXP && Rf_isMatrix(w) && Rf_ncols(w) == J &&
         Rf_nrows(w) >= 1;
}

ComplexView<const double> columns_of(SEXP w) {
  return interleaved_columns(reinterpret_cast<const double *>(COMPLEX(w)),
                             Rf_nrows(w));
}

Grid grid_of(SEXP dt, SEXP omega0, SEXP scales, index_t nfft = 0) {
  Grid g{REAL(dt)[0], REAL(omega0)[0], REAL(scales),
         static_cast<index_t>(XLENGTH(scales)), kEnergyPower};
  g.fft_length = nfft;
  return g;
}

void check_grid(SEXP dt, SEXP omega0, SEXP scales, SEXP voices) {
  need(is_positive(dt), "dt", "a single positive finite number");
  need(is_positive(omega0), "omega0", "a single positive finite number");
  need(is_positive(voices), "voices", "a single positive finite number");
  need(TYPEOF(scales) == REALSXP && XLENGTH(scales) >= 1, "scales",
       "a numeric vector of positive scales");
  for (R_xlen_t j = 0; j < XLENGTH(scales); ++j)
    need(std::isfinite(REAL(scales)[j]) && REAL(scales)[j] > 0.0, "scales",
         "a numeric vector of positive scales");
}

void check_interrupt(void *) { R_CheckUserInterrupt(); }

// A text progress bar on R's console, for runs that last: it appears once
// a second has passed, and stays away when R is not interactive. An
// interrupt from the user ends the loop at the next pair; R_ToplevelExec
// keeps R's jump from crossing the loop's frames.
class ConsoleProgress : public PairMonitor {
 public:
  explicit ConsoleProgress(bool show)
      : show_(show), start_(std::chrono::steady_clock::now()) {}

  bool proceed(index_t done, index_t total) override {
    if (!R_ToplevelExec(check_interrupt, nullptr)) {
      interrupted_ = true;
      if (shown_) Rprintf("\n");
      return false;
    }
    if (!show_) return true;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (!shown_ && elapsed < std::chrono::seconds(1)) return true;
    const int percent = static_cast<int>(100 * done / total);
    if (shown_ && percent == percent_) return true;
    draw(percent);
    if (done == total) Rprintf("\n");
    return true;
  }
  bool interrupted() const { return interrupted_; }

 private:
  void draw(int percent) {
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '=' : ' ';
    bar[kWidth] = '\0';
    Rprintf("\r  surrogates |%s| %3d%%", bar, percent);
    R_FlushConsole();
    shown_ = true;
    percent_ = percent;
  }

  bool show_, shown_ = false, interrupted_ = false;
  int percent_ = -1;
  std::chrono::steady_clock::time_point start_;
};

// The loop with every C++ object it needs; all of them are gone when it
// returns.
// With area (its areas member ignored) the pairs' patches too, whose level
// quantile goes into critical.
LoopEnd run_surrogates(index_t n, const Grid &g, double voices,
                       SurrogateDesign design, const AreaPass *area,
                       bool show, bool *interrupted, double *threshold,
                       double *critical) {
  RNormal noise;
  ConsoleProgress progress(show);
  PatchAreas areas;
  AreaPass pass{};
  if (area != nullptr) {
    if (!areas.prepare(n, g.count)) return LoopEnd::no_memory;
    pass = *area;
    pass.areas = &areas;
    design.area = &pass;
  }
  const LoopEnd end =
      coherence_thresholds(n, g, voices, design, noise, progress, threshold);
  *interrupted = progress.interrupted();
  if (area != nullptr) *critical = areas.quantile(design.level);
  return end;
}

bool per_scale(SEXP x, int type, R_xlen_t J) {
  return TYPEOF(x) == type && XLENGTH(x) == J;
}

// The three-series loop with every C++ object it needs, as run_surrogates().
LoopEnd run_triples(index_t n, const Grid &g, double voices,
                    const TripleDesign &design, bool show, bool *interrupted,
                    double *partial, double *multiple) {
  RNormal noise;
  ConsoleProgress progress(show);
  const LoopEnd end = three_series_thresholds(n, g, voices, design, noise,
                                              progress, partial, multiple);
  *interrupted = progress.interrupted();
  return end;
}

// The arguments both loops' entries take besides the grid: n, `series`
// lag-1 coefficients in (-1, 1), the number of surrogates (named `count`
// in the message), the level, the n x J mask and the progress flag.
// Returns n.
index_t check_loop_args(SEXP n_, SEXP lag1, R_xlen_t series, const char *what,
                        SEXP count, const char *count_name, SEXP level,
                        SEXP mask, SEXP progress, R_xlen_t J) {
  need(TYPEOF(n_) == INTSXP && XLENGTH(n_) == 1 && INTEGER(n_)[0] >= 1, "n",
       "a single positive integer");
  bool lag1_ok = TYPEOF(lag1) == REALSXP && XLENGTH(lag1) == series;
  for (R_xlen_t i = 0; lag1_ok && i < series; ++i)
    lag1_ok = std::fabs(REAL(lag1)[i]) < 1.0;
  need(lag1_ok, "lag1", what);
  need(TYPEOF(count) == INTSXP && XLENGTH(count) == 1 && INTEGER(count)[0] >= 0,
       count_name, "a single whole number of 0 or more");
  need(is_number(level) && REAL(level)[0] > 0.0 && REAL(level)[0] < 1.0,
       "level", "a single number between 0 and 1");
  const index_t n = INTEGER(n_)[0];
  need(TYPEOF(mask) == LGLSXP && XLENGTH(mask) == n * J, "mask",
       "a logical matrix of n rows, one column per scale");
  need(TYPEOF(progress) == LGLSXP && XLENGTH(progress) == 1, "progress",
       "TRUE or FALSE");
  return n;
}

// The surrogates' FFT length, the transforms': 0 (the smallest power of
// two >= n) or a power of two from n on.
index_t check_nfft(SEXP nfft, index_t n) {
  need(TYPEOF(nfft) == INTSXP && XLENGTH(nfft) == 1 &&
           (INTEGER(nfft)[0] == 0 ||
            (INTEGER(nfft)[0] >= n &&
             (INTEGER(nfft)[0] & (INTEGER(nfft)[0] - 1)) == 0)),
       "nfft", "0 or a power of two not below the series' length");
  return INTEGER(nfft)[0];
}

// The R error for a loop that did not run to its end, if any; `what` names
// the significance in the message of memory that could not be had.
void report_loop_end(LoopEnd end, bool interrupted, const char *what) {
  if (end == LoopEnd::no_memory)
    Rf_error("talvo could not compute %s: memory could not be had", what);
  if (end == LoopEnd::stopped && interrupted)
    Rf_error("the Monte-Carlo loop was interrupted");
}

}  // namespace
}  // namespace talvo

// list(coherence, phase): R^2 and phase of the transforms wx and wy
// (complex n x J matrices of the energy normalisation on the grid of
// scales), two numeric n x J matrices.
TALVO_R_ENTRY SEXP coherence_call(SEXP wx, SEXP wy, SEXP dt, SEXP omega0,
                                  SEXP scales, SEXP voices) {
  using namespace talvo;
  check_grid(dt, omega0, scales, voices);
  const R_xlen_t J = XLENGTH(scales);
  need(is_coefficients(wx, J), "wx", "a complex matrix, one column per scale");
  need(is_coefficients(wy, J) && Rf_nrows(wy) == Rf_nrows(wx), "wy",
       "a complex matrix of the shape of `wx`");
  const int n = Rf_nrows(wx);
  SEXP rsq = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  prefer_huge_pages(REAL(rsq), n * J);
  SEXP phase = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  prefer_huge_pages(REAL(phase), n * J);
  const bool ok = wavelet_coherence(
      columns_of(wx), columns_of(wy), n, grid_of(dt, omega0, scales),
      REAL(voices)[0], CoherenceOut{REAL(rsq), REAL(phase)});
  if (!ok) {
    UNPROTECT(2);
    Rf_error("talvo could not compute the coherence: memory could not be had");
  }
  SEXP out = named_list({{"coherence", rsq}, {"phase", phase}});
  UNPROTECT(2);
  return out;
}

// The per-scale level-quantiles of the coherence of `pairs` AR(1)
// surrogate pairs of n points with the lag-1 coefficients lag1[0], lag1[1]
// over the coefficients where the logical n x J mask is TRUE, transformed
// on an FFT of nfft points (0: the smallest power of two >= n); with
// series a list of the two series (n doubles each), the pairs are their
// Fourier phase-randomised surrogates instead of AR(1), with NULL AR(1): a
// numeric vector of J values, NA where the mask admits none. With area a
// list(threshold, cell, first, last) of J values each, the pairs'
// coherence is also tested at those thresholds and the level quantile of
// the areas of its patches wholly within the zero-based rows first ...
// last of each scale (a coefficient of scale j covering cell[j]) is the
// result's attribute "critical_area" (NA when there were none).
TALVO_R_ENTRY SEXP coherence_sim_call(SEXP n_, SEXP dt, SEXP omega0,
                                      SEXP scales, SEXP voices, SEXP lag1,
                                      SEXP pairs, SEXP level, SEXP mask,
                                      SEXP progress, SEXP nfft, SEXP series,
                                      SEXP area) {
  using namespace talvo;
  check_grid(dt, omega0, scales, voices);
  const index_t J = XLENGTH(scales);
  const index_t n =
      check_loop_args(n_, lag1, 2, "two numbers between -1 and 1", pairs,
                      "sim", level, mask, progress, J);
  const index_t L = check_nfft(nfft, n);
  const bool fourier = !Rf_isNull(series);
  need(!fourier ||
           (TYPEOF(series) == VECSXP && XLENGTH(series) == 2 &&
            TYPEOF(VECTOR_ELT(series, 0)) == REALSXP &&
            TYPEOF(VECTOR_ELT(series, 1)) == REALSXP &&
            XLENGTH(VECTOR_ELT(series, 0)) == n &&
            XLENGTH(VECTOR_ELT(series, 1)) == n),
       "series", "NULL or a list of two series of n values");
  const bool areawise = !Rf_isNull(area);
  need(!areawise ||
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
  SEXP threshold = PROTECT(Rf_allocVector(REALSXP, J));
  SEXP critical = PROTECT(Rf_allocVector(REALSXP, 1));
  REAL(critical)[0] = NA_REAL;
  const SurrogateDesign design{
      REAL(lag1)[0],
      REAL(lag1)[1],
      INTEGER(pairs)[0],
      REAL(level)[0],
      LOGICAL(mask),
      fourier ? REAL(VECTOR_ELT(series, 0)) : nullptr,
      fourier ? REAL(VECTOR_ELT(series, 1)) : nullptr};
  bool interrupted = false;
  GetRNGstate();
  const LoopEnd end = run_surrogates(
      n, grid_of(dt, omega0, scales, L), REAL(voices)[0], design,
      areawise ? &pass : nullptr, LOGICAL(progress)[0] == TRUE, &interrupted,
      REAL(threshold), REAL(critical));
  PutRNGstate();
  if (std::isnan(REAL(critical)[0])) REAL(critical)[0] = NA_REAL;
  if (areawise) Rf_setAttrib(threshold, Rf_install("critical_area"), critical);
  UNPROTECT(2);
  report_loop_end(end, interrupted, "the coherence's significance");
  return threshold;
}

// list(partial, phase, multiple): the partial coherence of y with x given
// z, its phase, and the multiple coherence of y with x and z, from the
// transforms wy, wx, wz (complex n x J matrices of the energy
// normalisation on the grid of scales), three numeric n x J matrices.
TALVO_R_ENTRY SEXP three_series_call(SEXP wy, SEXP wx, SEXP wz, SEXP dt,
                                     SEXP omega0, SEXP scales, SEXP voices) {
  using namespace talvo;
  check_grid(dt, omega0, scales, voices);
  const R_xlen_t J = XLENGTH(scales);
  need(is_coefficients(wy, J), "wy", "a complex matrix, one column per scale");
  need(is_coefficients(wx, J) && Rf_nrows(wx) == Rf_nrows(wy), "wx",
       "a complex matrix of the shape of `wy`");
  need(is_coefficients(wz, J) && Rf_nrows(wz) == Rf_nrows(wy), "wz",
       "a complex matrix of the shape of `wy`");
  const int n = Rf_nrows(wy);
  SEXP partial = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  prefer_huge_pages(REAL(partial), n * J);
  SEXP phase = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  prefer_huge_pages(REAL(phase), n * J);
  SEXP multiple = PROTECT(Rf_allocMatrix(REALSXP, n, static_cast<int>(J)));
  prefer_huge_pages(REAL(multiple), n * J);
  const bool ok = three_series_coherence(
      columns_of(wy), columns_of(wx), columns_of(wz), n,
      grid_of(dt, omega0, scales), REAL(voices)[0],
      ThreeSeriesOut{REAL(partial), REAL(phase), REAL(multiple)});
  if (!ok) {
    UNPROTECT(3);
    Rf_error(
        "talvo could not compute the three-series coherence: memory could "
        "not be had");
  }
  SEXP out = named_list(
      {{"partial", partial}, {"phase", phase}, {"multiple", multiple}});
  UNPROTECT(3);
  return out;
}

// list(partial, multiple): per scale the level-quantiles of the partial
// and of the multiple coherence of `triples` AR(1) surrogate triples of n
// points with the lag-1 coefficients lag1[0 ... 2] (y, x, z) over the
// coefficients where the logical n x J mask is TRUE, transformed on an FFT
// of nfft points (0: the smallest power of two >= n): two numeric vectors
// of J values, NA where the mask admits none.
TALVO_R_ENTRY SEXP three_series_sim_call(SEXP n_, SEXP dt, SEXP omega0,
                                         SEXP scales, SEXP voices, SEXP lag1,
                                         SEXP triples, SEXP level, SEXP mask,
                                         SEXP progress, SEXP nfft) {
  using namespace talvo;
  check_grid(dt, omega0, scales, voices);
  const index_t J = XLENGTH(scales);
  const index_t n =
      check_loop_args(n_, lag1, 3, "three numbers between -1 and 1", triples,
                      "nsim", level, mask, progress, J);
  const index_t L = check_nfft(nfft, n);
  SEXP partial = PROTECT(Rf_allocVector(REALSXP, J));
  SEXP multiple = PROTECT(Rf_allocVector(REALSXP, J));
  const TripleDesign design{REAL(lag1)[0],       REAL(lag1)[1],  REAL(lag1)[2],
                            INTEGER(triples)[0], REAL(level)[0], LOGICAL(mask)};
  bool interrupted = false;
  GetRNGstate();
  const LoopEnd end = run_triples(
      n, grid_of(dt, omega0, scales, L), REAL(voices)[0], design,
      LOGICAL(progress)[0] == TRUE, &interrupted, REAL(partial), REAL(multiple));
  PutRNGstate();
  SEXP out = named_list({{"partial", partial}, {"multiple", multiple}});
  UNPROTECT(2);
  report_loop_end(end, interrupted,
                  "the three-series coherence's significance");
  return out;
}
