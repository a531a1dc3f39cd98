#include "engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "../numeric/fft_plan.h"
#include "morlet.h"
#include "transform.h"

namespace talvo {
namespace {

// Scales per block: eight doubles, one cache line of a time-major row.
constexpr index_t kBlock = 8;

// exp(-u^2 / 2) is exactly 0 in double once u^2 / 2 > 745.2, that is
// |u| > 38.6; bins whose argument lies more than kReach from omega0 are
// skipped without being evaluated.
constexpr double kReach = 40.0;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bins [first, last] outside which the wavelet of scale s is exactly 0;
// empty when first > last. Positive scales reach positive frequencies
// (bins 1 ... nfft/2 - 1), negative scales negative ones (nfft/2 ...
// nfft - 1); the margin of one bin on each side absorbs the rounding of
// the bounds, since every bin inside is evaluated exactly as defined.
struct Band {
  index_t first, last;
};

Band wavelet_band(index_t nfft, double dt, double omega0, double s) {
  const Band none{1, 0};
  const double per_bin =
      kTwoPi / (dt * static_cast<double>(nfft)) * (omega0 / kTwoPi) *
      std::fabs(s);
  if (!(per_bin > 0.0) || !std::isfinite(per_bin)) return none;
  const double lo = std::max(0.0, omega0 - kReach) / per_bin;
  const double hi = (omega0 + kReach) / per_bin;
  if (!(hi > 0.0)) return none;
  const index_t half = nfft / 2;
  // m is the distance from zero frequency in bins: m = k for positive
  // frequencies, m = nfft - k for negative ones (Nyquist is m = nfft/2).
  const index_t m_max = s > 0 ? half - 1 : half;
  const index_t m_lo =
      lo >= static_cast<double>(m_max) ? m_max + 1
                                       : std::max<index_t>(
                                             1, static_cast<index_t>(lo) - 1);
  const index_t m_hi =
      hi >= static_cast<double>(m_max) ? m_max
                                       : static_cast<index_t>(hi) + 1;
  if (m_lo > m_hi) return none;
  if (s > 0) return Band{m_lo, m_hi};
  return Band{nfft - m_hi, nfft - m_lo};
}

// The Morlet spectrum of scale s at bin k, evaluated as the transform
// defines it.
double wavelet_at(index_t k, index_t nfft, double dt, double omega0,
                  double s) {
  const double c = omega0 / kTwoPi;
  return morlet_spectrum((bin_frequency(k, nfft, dt) * c) * s, omega0);
}

// A spectrum multiplied by any finite factor f stays finite exactly when
// all its values are finite and f times its largest component does not
// overflow. A non-finite product anywhere, even where the wavelet is 0
// (0 * inf), makes every value of the transform back non-finite.
struct Extent {
  bool finite;
  double largest;
};

Extent extent_of(Split z, index_t nfft) {
  double largest = 0.0;
  bool finite = true;
  for (index_t k = 0; k < nfft; ++k) {
    const double a = std::fabs(z.re[k]), b = std::fabs(z.im[k]);
    finite &= (a <= DBL_MAX) & (b <= DBL_MAX);
    largest = std::max(largest, std::max(a, b));
  }
  return Extent{finite, largest};
}

bool poisons(const Extent &e, double factor) {
  return !e.finite || !std::isfinite(factor * e.largest);
}

// The scratch of one call: the plan and kBlock + 2 complex arrays of nfft
// values, all in one block.
class Workspace {
 public:
  bool allocate(index_t n, index_t buffers) {
    nfft_ = padded_length(n);
    buffers_ = buffers;
    return plan_.prepare(nfft_) && store_.allocate(2 * nfft_ * buffers);
  }
  index_t nfft() const { return nfft_; }
  const FftPlan &plan() const { return plan_; }
  Split buffer(index_t i) const {
    double *base = store_.get() + 1 + 2 * nfft_ * i;
    return Split{base, base + nfft_};
  }

 private:
  index_t nfft_ = 0, buffers_ = 0;
  FftPlan plan_;
  Vector store_;
};

void clear(Split z, index_t from, index_t to) {
  std::fill(z.re + from, z.re + to, 0.0);
  std::fill(z.im + from, z.im + to, 0.0);
}

template <class Rows>
void fill_rows_nan(Rows out, index_t n, index_t count) {
  for (index_t t = 0; t < n; ++t) {
    std::fill(out.re_row(t), out.re_row(t) + count, kNaN);
    std::fill(out.im_row(t), out.im_row(t) + count, kNaN);
  }
}

void fill_series(Series rec, index_t n, double v) {
  for (index_t t = 0; t < n; ++t) rec.re[t * rec.stride] = rec.im[t * rec.stride] = v;
}

template <class Rows>
bool forward_blocks(const double *x, index_t n, const Grid &g, Rows out) {
  if (n < 1 || g.count < 1) return true;
  const index_t block = std::min(kBlock, g.count);
  Workspace ws;
  if (!ws.allocate(n, block + 2)) {
    fill_rows_nan(out, n, g.count);
    return false;
  }
  const index_t nfft = ws.nfft();
  const double c = g.omega0 / kTwoPi;
  // The spectrum of the series, shared by all scales.
  Split spectrum = ws.buffer(block), spare = ws.buffer(block + 1);
  std::copy(x, x + n, spectrum.re);
  clear(spectrum, n, nfft);
  std::fill(spectrum.im, spectrum.im + n, 0.0);
  const Split s_out = ws.plan().forward(spectrum, spare);
  if (s_out.re != spectrum.re) std::swap(spectrum, spare);
  const Extent extent = extent_of(spectrum, nfft);

  Split slot[kBlock];  // the array that holds scale b's result
  for (index_t b = 0; b < block; ++b) slot[b] = ws.buffer(b);
  bool poisoned[kBlock];
  for (index_t j0 = 0; j0 < g.count; j0 += block) {
    const index_t nb = std::min(block, g.count - j0);
    for (index_t b = 0; b < nb; ++b) {
      const double s = g.scales[j0 + b];
      const double f = forward_factor(c * s, g.power,
                                      static_cast<double>(nfft), g.dt);
      poisoned[b] = poisons(extent, f);
      if (poisoned[b]) continue;
      const Split z = slot[b];
      clear(z, 0, nfft);
      const Band band = wavelet_band(nfft, g.dt, g.omega0, s);
      for (index_t k = band.first; k <= band.last; ++k) {
        const double psi = wavelet_at(k, nfft, g.dt, g.omega0, s);
        z.re[k] = psi * (f * spectrum.re[k]);
        z.im[k] = psi * (f * spectrum.im[k]);
      }
      if (ws.plan().backward(z, spare).re == spare.re) std::swap(slot[b], spare);
    }
    // Each time point's nb values side by side in the output row.
    for (index_t t = 0; t < n; ++t) {
      double *re = out.re_row(t) + j0, *im = out.im_row(t) + j0;
      for (index_t b = 0; b < nb; ++b) {
        re[b] = poisoned[b] ? kNaN : slot[b].re[t];
        im[b] = poisoned[b] ? kNaN : slot[b].im[t];
      }
    }
  }
  return true;
}

template <class Rows>
bool inverse_blocks(Rows in, index_t n, const Grid &g, Series rec) {
  if (n < 1) return true;
  if (g.count < 1) {
    fill_series(rec, n, 0.0);
    return true;
  }
  const index_t block = std::min(kBlock, g.count);
  Workspace ws;
  if (!ws.allocate(n, block + 2)) {
    fill_series(rec, n, kNaN);
    return false;
  }
  const index_t nfft = ws.nfft();
  const double f0 = forward_factor(1.0, 0, static_cast<double>(nfft), g.dt);
  Split sum = ws.buffer(block), spare = ws.buffer(block + 1);
  clear(sum, 0, nfft);
  Split slot[kBlock];  // the array that holds column b, then its spectrum
  for (index_t b = 0; b < block; ++b) slot[b] = ws.buffer(b);
  bool poisoned = false;
  for (index_t j0 = 0; j0 < g.count && !poisoned; j0 += block) {
    const index_t nb = std::min(block, g.count - j0);
    // Column j0 + b of the coefficients as the complex series of buffer b.
    for (index_t t = 0; t < n; ++t) {
      const double *re = in.re_row(t) + j0, *im = in.im_row(t) + j0;
      for (index_t b = 0; b < nb; ++b) {
        slot[b].re[t] = re[b];
        slot[b].im[t] = im[b];
      }
    }
    for (index_t b = 0; b < nb && !poisoned; ++b) {
      const double s = g.scales[j0 + b];
      const double w = inverse_weight(s, g.power);
      clear(slot[b], n, nfft);
      if (ws.plan().forward(slot[b], spare).re == spare.re) std::swap(slot[b], spare);
      const Split spectrum = slot[b];
      poisoned = !std::isfinite(w) || poisons(extent_of(spectrum, nfft), f0);
      const double wf = w * f0;
      const Band band = wavelet_band(nfft, g.dt, g.omega0, s);
      for (index_t k = band.first; k <= band.last; ++k) {
        const double psi = wavelet_at(k, nfft, g.dt, g.omega0, s) * wf;
        sum.re[k] += psi * spectrum.re[k];
        sum.im[k] += psi * spectrum.im[k];
      }
    }
  }
  if (poisoned) {
    fill_series(rec, n, kNaN);
    return true;
  }
  const Split back = ws.plan().backward(sum, spare);
  for (index_t t = 0; t < n; ++t) {
    rec.re[t * rec.stride] = back.re[t];
    rec.im[t * rec.stride] = back.im[t];
  }
  return true;
}

}  // namespace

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

}  // namespace talvo
