#include "engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "../config.h"
#include "../numeric/simd.h"
#include "nonfinite.h"

namespace talvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// scale^power. The powers 1 (the energy normalisation) and 0 are exact
// (pow(s, 1) = s and pow(s, 0) = 1 for every s) without a call to pow,
// about a percent of the transform at 1000 points.
double scale_power(double scale, int power) {
  if (power == 1) return scale;
  if (power == 0) return 1.0;
  return std::pow(scale, static_cast<double>(power));
}

// The wavelet of scale s over its band (of the workspace's resolution), as
// runs of the plan's spectrum order (positions step by one within a run,
// bins by the run's step): f(position, psi, count) for each run, psi in the
// scratch row.
template <class F>
void for_wavelet(const FftPlan &plan, const Morlet &wavelet,
                 const ScaleBins &bins, double *psi, F &&f) {
  plan.for_runs(bins.band.first, bins.band.last,
                [&](index_t at, index_t k, index_t step, index_t count) {
                  wavelet.run(bins, k, step, count, psi);
                  f(at, psi, count);
                });
}

// z = psi (f S) over count values, the forward product. Four at a time in
// lanes, written out rather than left to the compiler, which vectorises
// such a loop at -O3 but not at R's -O2 (it would need an epilogue and
// checks that the arrays do not overlap): 20 % of the engine's time at
// 65536 points.
TALVO_CLONES
void product(const double *psi, index_t count, double f, const double *sre,
             const double *sim, double *zre, double *zim) {
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  for (; i + 4 <= count; i += 4) {
    v4 p, r, m;
    load4(p, psi + i);
    load4(r, sre + i);
    load4(m, sim + i);
    store4(zre + i, p * (f * r));
    store4(zim + i, p * (f * m));
  }
#endif
  for (; i < count; ++i) {
    zre[i] = psi[i] * (f * sre[i]);
    zim[i] = psi[i] * (f * sim[i]);
  }
}

// sum += a (psi (b Z)) over count values, the inverse's sum over scales,
// for a column whose spectrum Z enters with the factor w f0 (the scale's
// weight, the forward factor of exponent 0). See inverse_factors().
TALVO_CLONES
void accumulate(const double *psi, index_t count, double a, double b,
                const double *zre, const double *zim, double *sre,
                double *sim) {
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  for (; i + 4 <= count; i += 4) {
    v4 p, zr, zi, sr, si;
    load4(p, psi + i);
    load4(zr, zre + i);
    load4(zi, zim + i);
    load4(sr, sre + i);
    load4(si, sim + i);
    store4(sre + i, sr + a * (p * (b * zr)));
    store4(sim + i, si + a * (p * (b * zi)));
  }
#endif
  for (; i < count; ++i) {
    sre[i] += a * (psi[i] * (b * zre[i]));
    sim[i] += a * (psi[i] * (b * zim[i]));
  }
}

// The order in which w, f0 and the wavelet psi <= 0.75 meet a column's
// spectrum, so that no product leaves the range of doubles before the
// definition's does (it forms psi (f0 Z), transforms back, then weights).
// When c = w f0 is a normal number and c times the column's largest
// possible bin, sqrt(n sum |z_t|^2) by Cauchy-Schwarz, stays finite, the
// factor goes in whole: a = 1, b = c. Then c Z never overflows, psi only
// shrinks it, and a product that underflows is below the range of the
// definition's own result; a column of subnormal values is scaled up by c
// before any rounding. Otherwise (w f0 beyond the range, as for dt = 1e-300
// and a subnormal scale, or a column too large to bound) the definition's
// own order: a = w, b = f0. Folding psi into the factor first, psi w f0,
// would go subnormal for dt = 1e300 while Z is large enough to carry it.
struct InverseFactors {
  double a, b;
};

InverseFactors inverse_factors(double w, double f0, double column_energy,
                               index_t n) {
  const double c = w * f0;
  const double reach = std::sqrt(static_cast<double>(n) * column_energy);
  if (std::isnormal(c) && std::fabs(c) * reach <= DBL_MAX)
    return InverseFactors{1.0, c};
  return InverseFactors{w, f0};
}

void clear(ComplexView<> z, index_t from, index_t to) {
  std::fill(z.re + from, z.re + to, 0.0);
  std::fill(z.im + from, z.im + to, 0.0);
}

void fill_series(ComplexView<> rec, index_t n, double v) {
  for (index_t t = 0; t < n; ++t)
    rec.re[t * rec.step] = rec.im[t * rec.step] = v;
}

// The scratch of one call, all in one block: the FFT plan, and complex
// arrays of nfft values, each kSplitSkew doubles past the end of the one
// before: a column per scale of a block, the one spectrum all columns
// share (the series' spectrum forward, the sum over scales inverse), the
// FFT's work array, and a row for the wavelet's values over a run.
class Workspace {
 public:
  bool allocate(index_t n, const Grid &g, index_t block) {
    nfft_ = g.fft_length >= n ? g.fft_length : padded_length(n);
    block_ = std::min(block, g.count);
    if (!plan_.prepare(nfft_, g.four_step_from) ||
        !store_.allocate(stride() * (block_ + 2) + nfft_))
      return false;
    for (index_t b = 0; b < block_; ++b) columns_[b] = buffer(b);
    return true;
  }
  index_t nfft() const { return nfft_; }
  // The wavelet's band (see wavelet_band()): kBandResolution, or finer for
  // the equalised inverse.
  double resolution() const { return resolution_; }
  void set_resolution(double r) { resolution_ = r; }
  index_t block() const { return block_; }
  const FftPlan &plan() const { return plan_; }
  const ComplexView<> *columns() const { return columns_; }
  ComplexView<> shared() const { return buffer(block_); }
  ComplexView<> work() const { return buffer(block_ + 1); }
  double *row() const { return store_.data() + stride() * (block_ + 2); }

 private:
  ComplexView<> buffer(index_t i) const {
    double *base = store_.data() + stride() * i;
    return ComplexView<>{base, base + nfft_ + kSplitSkew};
  }
  index_t stride() const { return 2 * (nfft_ + kSplitSkew); }
  index_t nfft_ = 0, block_ = 0;
  double resolution_ = kBandResolution;
  FftPlan plan_;
  Vector store_;
  ComplexView<> columns_[kBlock] = {};
};

// The spectrum of the real series x[0 ... n-1], zero-padded, into the
// shared array.
Extent series_spectrum(const double *x, index_t n, const Workspace &ws) {
  const ComplexView<> spectrum = ws.shared();
  std::copy(x, x + n, spectrum.re);
  clear(spectrum, n, ws.nfft());
  std::fill(spectrum.im, spectrum.im + n, 0.0);
  ws.plan().forward(spectrum, ws.work());
  return extent_of(spectrum, ws.nfft());
}

// What a scale's transform wrote: values finite for certain, NaN, or
// values that may have overflowed on the way.
enum class Written { finite, nan, unbounded };

// The transform at scale s, its first n values into dest (z itself, or
// the caller's array): the series' spectrum times the scaled wavelet over
// its band in z, brought back by an FFT whose last stage writes dest; NaN
// where that product cannot be finite.
//
// Every value of every stage of that FFT is a sum of the band's values
// times roots of unity, so no component exceeds the sum of the band's
// |re| + |im|, at most 2 pi^(-1/4) f |S|max per bin when the wavelet comes
// from the recurrence (a few roundings aside): below DBL_MAX / 4 the
// result is finite without a look at it.
//
// scale_product() forms the product in z at the band's positions and
// gives the factor f, the band's count of bins and the bins it spans (the
// FFT takes every other position as zero, whatever is there, and skips
// what only zeros enter), or false (z untouched) where it cannot be
// finite.
bool scale_product(const Workspace &ws, const Grid &g, double s,
                   const Extent &extent, ComplexView<> z, double &f,
                   index_t &bins, Support &support, bool &steady) {
  const index_t nfft = ws.nfft();
  f = forward_factor(g.wavelet.dilation(s), g.power, static_cast<double>(nfft),
                     g.dt);
  if (poisons(extent, f)) return false;
  const ComplexView<> spectrum = ws.shared();
  const FftPlan &plan = ws.plan();
  const ScaleBins on_bins = g.wavelet.on_bins(nfft, g.dt, s, ws.resolution());
  steady = on_bins.steady;
  // Within a run, bins rise with positions.
  support = Support{nfft, -1};
  bins = 0;
  for_wavelet(plan, g.wavelet, on_bins, ws.row(),
              [&](index_t at, const double *psi, index_t count) {
                product(psi, count, f, spectrum.re + at, spectrum.im + at,
                        z.re + at, z.im + at);
                support.first = std::min(support.first, plan.bin_at(at));
                support.last =
                    std::max(support.last, plan.bin_at(at + count - 1));
                bins += count;
              });
  return true;
}

Written transform_scale(const Workspace &ws, const Grid &g, double s,
                        const Extent &extent, index_t n, ComplexView<> z,
                        ComplexView<> dest) {
  double f = 0.0;
  index_t bins = 0;
  Support support{};
  bool steady = false;
  if (!scale_product(ws, g, s, extent, z, f, bins, support, steady)) {
    for (index_t t = 0; t < n; ++t)
      dest.re[t * dest.step] = dest.im[t * dest.step] = kNaN;
    return Written::nan;
  }
  ws.plan().backward(z, ws.work(), dest, n, support);
  const double reach = 2.0 * g.wavelet.largest() * std::fabs(f) *
                       extent.largest * static_cast<double>(bins);
  return steady && reach <= DBL_MAX / 4 ? Written::finite : Written::unbounded;
}

// A block of scales into time-major rows with the last stage of their
// FFTs writing the rows (see FftPlan::backward_rows()); false, with
// nothing written, where the plan has no such stage or a scale's product
// cannot be finite. The inner stages of scale b go back and forth between
// two arrays and must end in column b: when their count is even they
// start there, with the work array as the other; when it is odd they
// start in column b + 1 (the work array after the last column), free
// until scale b + 1's product.
template <class Layout>
bool block_into_rows(const Workspace &ws, const Grid &g, const Extent &extent,
                     index_t n, index_t j0, index_t nb, Layout out) {
  const FftPlan &plan = ws.plan();
  if (!plan.has_rows()) return false;
  ComplexView<> buf[kBlock + 1];
  for (index_t b = 0; b < nb; ++b) buf[b] = ws.columns()[b];
  buf[nb] = ws.work();
  const bool odd = plan.inner_in_other();
  for (index_t b = 0; b < nb; ++b) {
    const ComplexView<> z = odd ? buf[b + 1] : buf[b];
    double f = 0.0;
    index_t bins = 0;
    Support support{};
    bool steady = false;
    if (!scale_product(ws, g, g.scales[j0 + b], extent, z, f, bins, support,
                       steady))
      return false;
    plan.backward_inner(z, odd ? buf[b] : ws.work(), support);
  }
  rows_from_inner(plan, buf, n, j0, nb, out);
  return true;
}

// R's complex matrix takes each scale's series straight from the last
// stage of its FFT; the time-major layouts take a block of scales at a
// time, straight from the last stages too where the plan offers it, or
// else through the block transposes.
template <class Layout>
void forward_block(const Workspace &ws, const Grid &g, const Extent &extent,
                   index_t n, index_t j0, index_t nb, Layout out) {
  if (block_into_rows(ws, g, extent, n, j0, nb, out)) return;
  for (index_t b = 0; b < nb; ++b)
    transform_scale(ws, g, g.scales[j0 + b], extent, n, ws.columns()[b],
                    ws.columns()[b]);
  series_to_rows(ws.columns(), n, j0, nb, out);
}

// Scale j's n values into dest, through the workspace's first column;
// false when one of them is not finite.
bool scale_into(const Workspace &ws, const Grid &g, const Extent &extent,
                index_t n, index_t j, ComplexView<> dest) {
  const Written w =
      transform_scale(ws, g, g.scales[j], extent, n, ws.columns()[0], dest);
  return w == Written::finite ||
         (w == Written::unbounded && all_finite(dest, n));
}

void forward_block(const Workspace &ws, const Grid &g, const Extent &extent,
                   index_t n, index_t j0, index_t nb, ComplexColumns out) {
  for (index_t j = j0; j < j0 + nb; ++j)
    if (!scale_into(ws, g, extent, n, j, column_view(out, j)))
      *out.finite = false;
}

// Adds column z at scale s, its spectrum already in z and column_energy
// the energy of its n values, filtered by the scaled wavelet, to the sum
// over scales. False when the column makes the sum non-finite, and then
// the sum is left as it is.
bool add_filtered(const Workspace &ws, const Grid &g, double s, index_t n,
                  ComplexView<> z, double column_energy) {
  const index_t nfft = ws.nfft();
  const double f0 = forward_factor(1.0, 0, static_cast<double>(nfft), g.dt);
  const double w = inverse_weight(s, g.power);
  if (!std::isfinite(w) || column_poisons(column_energy, n, f0, z, nfft))
    return false;
  const ComplexView<> sum = ws.shared();
  const InverseFactors factors = inverse_factors(w, f0, column_energy, n);
  for_wavelet(ws.plan(), g.wavelet,
              g.wavelet.on_bins(nfft, g.dt, s, ws.resolution()), ws.row(),
              [&](index_t at, const double *psi, index_t count) {
                accumulate(psi, count, factors.a, factors.b, z.re + at,
                           z.im + at, sum.re + at, sum.im + at);
              });
  return true;
}

// Scales j0 ... j0 + nb - 1 of in into the workspace's columns, made
// ready for column_spectrum(): from the rows through the first FFT pass
// where the plan offers it (true; their energies then in energies[b]),
// else through the block transposes or from R's columns (false).
template <class Layout>
bool gather_block(Layout in, index_t n, const Workspace &ws, index_t j0,
                  index_t nb, double *energies) {
  if constexpr (!std::is_same_v<Layout, WeightedColumns>) {
    if (ws.plan().reads_rows()) {
      rows_to_first_stage(ws.plan(), in, n, j0, nb, ws.columns(), ws.work(),
                          energies);
      return true;
    }
  }
  rows_to_series(in, n, j0, nb, ws.columns());
  return false;
}

// Column z's spectrum in place at scale s, its energy into energy unless
// it came with the first pass (first_done). Only the wavelet's band of it
// is formed (add_filtered() reads no other bin) where the column's energy
// bounds it; else all of it, for the look at its values that
// add_filtered() then takes.
void column_spectrum(const Workspace &ws, const Grid &g, double s, index_t n,
                     ComplexView<> z, bool first_done, double &column_energy) {
  if (!first_done) {
    column_energy = energy(z, n, ws.plan());
    clear(z, n, ws.nfft());
  }
  const index_t nfft = ws.nfft();
  const double f0 = forward_factor(1.0, 0, static_cast<double>(nfft), g.dt);
  Support wanted{0, nfft - 1};
  if (column_bounded(column_energy, n, f0)) {
    const Band band = g.wavelet.on_bins(nfft, g.dt, s, ws.resolution()).band;
    wanted = Support{band.first, band.last};
  }
  if (first_done) return ws.plan().forward_rest(z, ws.work(), wanted);
  ws.plan().forward(z, ws.work(), wanted);
}

// The sum over every scale of the grid of the filtered spectra of the
// columns of in, block by block, each column's spectrum summed while it is
// in the cache; false once a column makes the sum non-finite.
template <class Layout>
bool sum_filtered(Layout in, index_t n, const Grid &g, const Workspace &ws) {
  clear(ws.shared(), 0, ws.nfft());
  for (index_t j0 = 0; j0 < g.count; j0 += ws.block()) {
    const index_t nb = std::min(ws.block(), g.count - j0);
    double energies[kBlock];
    const bool first_done = gather_block(in, n, ws, j0, nb, energies);
    for (index_t b = 0; b < nb; ++b) {
      const ComplexView<> z = ws.columns()[b];
      column_spectrum(ws, g, g.scales[j0 + b], n, z, first_done, energies[b]);
      if (!add_filtered(ws, g, g.scales[j0 + b], n, z, energies[b]))
        return false;
    }
  }
  return true;
}

template <class Layout>
bool forward_blocks(const double *x, index_t n, const Grid &g, Layout out) {
  if (n < 1 || g.count < 1) return true;
  Workspace ws;
  if (!ws.allocate(n, g, block_size<Layout>(n, g.count))) {
    fill_nan(out, n, g.count);
    return false;
  }
  const Extent extent = series_spectrum(x, n, ws);
  for (index_t j0 = 0; j0 < g.count; j0 += ws.block())
    forward_block(ws, g, extent, n, j0, std::min(ws.block(), g.count - j0),
                  out);
  return true;
}

// The response of the transform pair over the equaliser's grid (see
// Equaliser) at every position of the plan's spectrum order, into
// response[0 ... nfft-1]. Per scale, (nfft f0) (nfft f1_j) w_j =
// (2 pi / dt) sqrt(a_j / s_j) with the engine's own factors, times psi_j^2
// over the wavelet's band.
// Scale j's term of that response, added to response[].
void add_scale_response(const Workspace &ws, const Grid &grid, index_t j,
                        double *response) {
  const index_t nfft = ws.nfft();
  const double len = static_cast<double>(nfft);
  const double f0 = forward_factor(1.0, 0, len, grid.dt) * len;
  const double s = grid.scales[j];
  const double gain =
      inverse_weight(s, 1) * f0 *
      (forward_factor(grid.wavelet.dilation(s), 1, len, grid.dt) * len);
  for_wavelet(ws.plan(), grid.wavelet,
              grid.wavelet.on_bins(nfft, grid.dt, s, ws.resolution()),
              ws.row(), [&](index_t at, const double *psi, index_t count) {
                for (index_t i = 0; i < count; ++i)
                  response[at + i] += gain * (psi[i] * psi[i]);
              });
}

void pair_response(const Workspace &ws, const Grid &grid, double *response) {
  std::fill(response, response + ws.nfft(), 0.0);
  for (index_t j = 0; j < grid.count; ++j)
    add_scale_response(ws, grid, j, response);
}

// The sum over scales divided by the pair's response r, max(r, floor max r)
// bin by bin; bins where that is 0 hold no scale's contribution and stay 0.
// The response goes into the first column's array, free once every column
// is summed.
void equalise(const Workspace &ws, const Equaliser &e) {
  double *response = ws.columns()[0].re;
  const index_t nfft = ws.nfft();
  pair_response(ws, *e.grid, response);
  const double least = e.floor * *std::max_element(response, response + nfft);
  const ComplexView<> sum = ws.shared();
  for (index_t k = 0; k < nfft; ++k) {
    const double d = std::max(response[k], least);
    if (d > 0.0) {
      sum.re[k] /= d;
      sum.im[k] /= d;
    }
  }
}

}  // namespace

// The equalised inverse of the whole circle's coefficients of a series'
// transform is a band-pass of the series: the pair multiplies each bin by
// its response over the scales summed and the equaliser divides it by the
// whole grid's, so that bin k comes back times R_J[k] / max(R[k], floor
// max R), with no transform made. Scratch: the plan and three spectra of
// nfft values; the two responses lie in the first column's two arrays.
//
// With coef (an n x count matrix as R holds a complex one, interleaved
// pairs column after column), the band-pass is made only where coef is
// x's transform on the grid (at the grid's power): each scale's n values
// are made into rec, the engine's own values for that column, and
// compared, and *same says whether every real and imaginary part lay
// within tol of the largest part of its column (all finite). The same
// workspace, whose shared array keeps x's spectrum from scale to scale,
// then makes the band-pass, so that the check costs one transform and no
// scratch of its own.
bool column_agrees(ComplexView<> made, const double *coef, index_t n,
                   double tol) {
  double size = 0.0, off = 0.0;
  bool finite = true;
  for (index_t t = 0; t < n; ++t) {
    const double re = coef[2 * t], im = coef[2 * t + 1];
    finite = finite && std::isfinite(re) && std::isfinite(im);
    size = std::max(size, std::max(std::fabs(re), std::fabs(im)));
    off = std::max(off, std::max(std::fabs(made.re[t * made.step] - re),
                                 std::fabs(made.im[t * made.step] - im)));
  }
  return finite && off <= tol * size;
}

bool band_pass_engine(const double *x, index_t n, const Grid &grid,
                      const int *columns, index_t count, double floor,
                      ComplexView<> rec, const double *coef, double tol,
                      bool *same) {
  if (same != nullptr) *same = false;
  if (n < 1) return true;
  if (grid.count < 1) {
    fill_series(rec, n, 0.0);
    return true;
  }
  Workspace ws;
  if (!ws.allocate(n, grid, 1)) {
    fill_series(rec, n, kNaN);
    return false;
  }
  const Extent extent = series_spectrum(x, n, ws);
  if (coef != nullptr) {
    for (index_t j = 0; j < grid.count; ++j) {
      if (!scale_into(ws, grid, extent, n, j, rec)) return true;
      // The engine's values are finite (scale_into() said so).
      if (!column_agrees(rec, coef + 2 * n * j, n, tol)) return true;
    }
  }
  if (same != nullptr) *same = true;
  ws.set_resolution(kBandResolution * std::min(1.0, floor));
  const index_t nfft = ws.nfft();
  double *full = ws.columns()[0].re;
  double *band = ws.columns()[0].im;
  pair_response(ws, grid, full);
  if (columns == nullptr) {
    std::copy(full, full + nfft, band);
  } else {
    std::fill(band, band + nfft, 0.0);
    for (index_t c = 0; c < count; ++c)
      add_scale_response(ws, grid, columns[c] - 1, band);
  }
  const double least = floor * *std::max_element(full, full + nfft);
  const ComplexView<> sum = ws.shared();
  const double per_length = 1.0 / static_cast<double>(nfft);
  for (index_t k = 0; k < nfft; ++k) {
    const double d = std::max(full[k], least);
    const double gain = d > 0.0 ? band[k] / d * per_length : 0.0;
    sum.re[k] *= gain;
    sum.im[k] *= gain;
  }
  ws.plan().backward(sum, ws.work(), rec, n);
  return true;
}

namespace {

template <class Layout>
bool inverse_blocks(Layout in, index_t n, const Grid &g, ComplexView<> rec,
                    const Equaliser *equaliser = nullptr) {
  if (n < 1) return true;
  if (g.count < 1) {
    fill_series(rec, n, 0.0);
    return true;
  }
  Workspace ws;
  if (!ws.allocate(n, g, block_size<Layout>(n, g.count))) {
    fill_series(rec, n, kNaN);
    return false;
  }
  if (equaliser != nullptr)
    ws.set_resolution(kBandResolution * std::min(1.0, equaliser->floor));
  if (!sum_filtered(in, n, g, ws)) {
    fill_series(rec, n, kNaN);
    return true;
  }
  if (equaliser != nullptr) equalise(ws, *equaliser);
  ws.plan().backward(ws.shared(), ws.work(), rec, n);
  return true;
}

// What a ScaleTransform holds: the workspace of one scale at a time, the
// grid and the series' spectrum's extent.
struct ScaleState {
  Workspace ws;
  Grid grid{};
  index_t n = 0;
  Extent extent{};
};

ScaleState &state_of(unsigned char *storage) {
  return *std::launder(reinterpret_cast<ScaleState *>(storage));
}

}  // namespace

static_assert(sizeof(ScaleState) <= ScaleTransform::kStorage &&
                  alignof(ScaleState) <= alignof(std::max_align_t),
              "ScaleTransform's storage must hold its state");

ScaleTransform::ScaleTransform() { new (storage_) ScaleState; }

ScaleTransform::~ScaleTransform() { state_of(storage_).~ScaleState(); }

bool ScaleTransform::allocate(index_t n, const Grid &grid) {
  ScaleState &s = state_of(storage_);
  s.grid = grid;
  s.n = n;
  return s.ws.allocate(n, grid, 1);
}

void ScaleTransform::prepare(const double *x) {
  ScaleState &s = state_of(storage_);
  s.extent = series_spectrum(x, s.n, s.ws);
}

bool ScaleTransform::column(index_t j, ComplexView<> dest) const {
  ScaleState &s = state_of(const_cast<unsigned char *>(storage_));
  return scale_into(s.ws, s.grid, s.extent, s.n, j, dest);
}

double forward_factor(double scale, int power, double nfft, double dt) {
  return std::sqrt(scale_power(scale, power) * kTwoPi / dt) * (1.0 / nfft);
}

double inverse_weight(double scale, int power) {
  return 1.0 / std::sqrt(scale_power(scale, power));
}

index_t padded_length(index_t n) {
  // The smallest power of two not below n, never below 2: the rule
  // k = trunc(log(n) / log(2) - 1e-11), nfft = 2^(k + 1), in integers.
  index_t nfft = 2;
  while (nfft < n) nfft *= 2;
  return nfft;
}

bool forward_engine(const double *x, index_t n, const Grid &grid,
                    FlatRows<double> out) {
  return forward_blocks(x, n, grid, out);
}
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    MatrixRows<double> out) {
  return forward_blocks(x, n, grid, out);
}
bool inverse_engine(FlatRows<const double> in, index_t n, const Grid &grid,
                    ComplexView<> rec) {
  return inverse_blocks(in, n, grid, rec);
}
bool inverse_engine(MatrixRows<const double> in, index_t n, const Grid &grid,
                    ComplexView<> rec) {
  return inverse_blocks(in, n, grid, rec);
}
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    ComplexColumns out) {
  return forward_blocks(x, n, grid, out);
}
bool inverse_engine(WeightedColumns in, index_t n, const Grid &grid,
                    ComplexView<> rec, const Equaliser *equaliser) {
  return inverse_blocks(in, n, grid, rec, equaliser);
}

}  // namespace talvo
