#include "engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "../config.h"
#include "morlet.h"
#include "morlet_bins.h"
#include "nonfinite.h"

namespace talvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// z = psi (f S) over count values, the forward product.
TALVO_CLONES
void product(const double *psi, index_t count, double f, const double *sre,
             const double *sim, double *zre, double *zim) {
  for (index_t i = 0; i < count; ++i) {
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
  for (index_t i = 0; i < count; ++i) {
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

void clear(Split z, index_t from, index_t to) {
  std::fill(z.re + from, z.re + to, 0.0);
  std::fill(z.im + from, z.im + to, 0.0);
}

void fill_series(Series rec, index_t n, double v) {
  for (index_t t = 0; t < n; ++t)
    rec.re[t * rec.stride] = rec.im[t * rec.stride] = v;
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
  index_t block() const { return block_; }
  const FftPlan &plan() const { return plan_; }
  const Split *columns() const { return columns_; }
  Split shared() const { return buffer(block_); }
  Split work() const { return buffer(block_ + 1); }
  double *row() const { return store_.data() + stride() * (block_ + 2); }

 private:
  Split buffer(index_t i) const {
    double *base = store_.data() + stride() * i;
    return Split{base, base + nfft_ + kSplitSkew};
  }
  index_t stride() const { return 2 * (nfft_ + kSplitSkew); }
  index_t nfft_ = 0, block_ = 0;
  FftPlan plan_;
  Vector store_;
  Split columns_[kBlock] = {};
};

// The spectrum of the real series x[0 ... n-1], zero-padded, into the
// shared array.
Extent series_spectrum(const double *x, index_t n, const Workspace &ws) {
  const Split spectrum = ws.shared();
  std::copy(x, x + n, spectrum.re);
  clear(spectrum, n, ws.nfft());
  std::fill(spectrum.im, spectrum.im + n, 0.0);
  ws.plan().forward(spectrum, ws.work());
  return extent_of(spectrum, ws.nfft());
}

// The transform at scale s into z (its first n values): the series'
// spectrum times the scaled wavelet over its band, brought back; NaN where
// that product cannot be finite.
void transform_scale(const Workspace &ws, const Grid &g, double s,
                     const Extent &extent, index_t n, Split z) {
  const index_t nfft = ws.nfft();
  const double c = g.omega0 / kTwoPi;
  const double f =
      forward_factor(c * s, g.power, static_cast<double>(nfft), g.dt);
  if (poisons(extent, f)) {
    fill_nan(z.re, n);
    fill_nan(z.im, n);
    return;
  }
  const Split spectrum = ws.shared();
  clear(z, 0, nfft);
  for_wavelet(ws.plan(), nfft, g.dt, g.omega0, s, ws.row(),
              [&](index_t at, const double *psi, index_t count) {
                product(psi, count, f, spectrum.re + at, spectrum.im + at,
                        z.re + at, z.im + at);
              });
  ws.plan().backward(z, ws.work());
}

// Adds column z (its first n values) at scale s, filtered by the scaled
// wavelet, to the sum over scales: z is transformed in place. False when
// the column makes the sum non-finite, and then the sum is left as it is.
bool add_filtered(const Workspace &ws, const Grid &g, double s, index_t n,
                  Split z) {
  const index_t nfft = ws.nfft();
  const double f0 = forward_factor(1.0, 0, static_cast<double>(nfft), g.dt);
  const double w = inverse_weight(s, g.power);
  const double column_energy = energy(z, n);
  clear(z, n, nfft);
  ws.plan().forward(z, ws.work());
  if (!std::isfinite(w) || column_poisons(column_energy, n, f0, z, nfft))
    return false;
  const Split sum = ws.shared();
  const InverseFactors factors = inverse_factors(w, f0, column_energy, n);
  for_wavelet(ws.plan(), nfft, g.dt, g.omega0, s, ws.row(),
              [&](index_t at, const double *psi, index_t count) {
                accumulate(psi, count, factors.a, factors.b, z.re + at,
                           z.im + at, sum.re + at, sum.im + at);
              });
  return true;
}

// The sum over every scale of the grid of the filtered spectra of the
// columns of in, block by block; false once a column makes it non-finite.
template <class Layout>
bool sum_filtered(Layout in, index_t n, const Grid &g, const Workspace &ws) {
  clear(ws.shared(), 0, ws.nfft());
  for (index_t j0 = 0; j0 < g.count; j0 += ws.block()) {
    const index_t nb = std::min(ws.block(), g.count - j0);
    rows_to_series(in, n, j0, nb, ws.columns());
    for (index_t b = 0; b < nb; ++b)
      if (!add_filtered(ws, g, g.scales[j0 + b], n, ws.columns()[b]))
        return false;
  }
  return true;
}

template <class Layout>
bool forward_blocks(const double *x, index_t n, const Grid &g, Layout out) {
  if (n < 1 || g.count < 1) return true;
  Workspace ws;
  if (!ws.allocate(n, g, block_size<Layout>())) {
    fill_nan(out, n, g.count);
    return false;
  }
  const Extent extent = series_spectrum(x, n, ws);
  for (index_t j0 = 0; j0 < g.count; j0 += ws.block()) {
    const index_t nb = std::min(ws.block(), g.count - j0);
    for (index_t b = 0; b < nb; ++b)
      transform_scale(ws, g, g.scales[j0 + b], extent, n, ws.columns()[b]);
    series_to_rows(ws.columns(), n, j0, nb, out);
  }
  return true;
}

// The response of the transform pair over the equaliser's grid (see
// Equaliser) at every position of the plan's spectrum order, into
// response[0 ... nfft-1]. Per scale, (nfft f0) (nfft f1_j) w_j =
// (2 pi / dt) sqrt(a_j / s_j) with the engine's own factors, times psi_j^2
// over the wavelet's band.
void pair_response(const Workspace &ws, const Grid &grid, double *response) {
  const index_t nfft = ws.nfft();
  std::fill(response, response + nfft, 0.0);
  const double len = static_cast<double>(nfft), c = grid.omega0 / kTwoPi;
  const double f0 = forward_factor(1.0, 0, len, grid.dt) * len;
  for (index_t j = 0; j < grid.count; ++j) {
    const double s = grid.scales[j];
    const double gain = inverse_weight(s, 1) * f0 *
                        (forward_factor(c * s, 1, len, grid.dt) * len);
    for_wavelet(ws.plan(), nfft, grid.dt, grid.omega0, s, ws.row(),
                [&](index_t at, const double *psi, index_t count) {
                  for (index_t i = 0; i < count; ++i)
                    response[at + i] += gain * (psi[i] * psi[i]);
                });
  }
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
  const Split sum = ws.shared();
  for (index_t k = 0; k < nfft; ++k) {
    const double d = std::max(response[k], least);
    if (d > 0.0) {
      sum.re[k] /= d;
      sum.im[k] /= d;
    }
  }
}

template <class Layout>
bool inverse_blocks(Layout in, index_t n, const Grid &g, Series rec,
                    const Equaliser *equaliser = nullptr) {
  if (n < 1) return true;
  if (g.count < 1) {
    fill_series(rec, n, 0.0);
    return true;
  }
  Workspace ws;
  if (!ws.allocate(n, g, block_size<Layout>())) {
    fill_series(rec, n, kNaN);
    return false;
  }
  if (!sum_filtered(in, n, g, ws)) {
    fill_series(rec, n, kNaN);
    return true;
  }
  if (equaliser != nullptr) equalise(ws, *equaliser);
  const Split sum = ws.shared();
  ws.plan().backward(sum, ws.work());
  for (index_t t = 0; t < n; ++t) {
    rec.re[t * rec.stride] = sum.re[t];
    rec.im[t * rec.stride] = sum.im[t];
  }
  return true;
}

}  // namespace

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
                    Series rec) {
  return inverse_blocks(in, n, grid, rec);
}
bool inverse_engine(MatrixRows<const double> in, index_t n, const Grid &grid,
                    Series rec) {
  return inverse_blocks(in, n, grid, rec);
}
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    ComplexColumns out) {
  return forward_blocks(x, n, grid, out);
}
bool inverse_engine(WeightedColumns in, index_t n, const Grid &grid, Series rec,
                    const Equaliser *equaliser) {
  return inverse_blocks(in, n, grid, rec, equaliser);
}

}  // namespace talvo
