#include "engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "../numeric/fft_plan.h"
#include "../numeric/simd.h"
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
// empty when first > last. The wavelet is non-zero only where its
// argument is positive: on the positive frequencies (bins 1 ... nfft/2 - 1)
// when s omega0 > 0, on the negative ones (nfft/2 ... nfft - 1) when
// s omega0 < 0; the margin of one bin on each side absorbs the rounding of
// the bounds, since every bin inside is evaluated exactly as defined.
struct Band {
  index_t first, last;
};

// The wavelet's argument per bin at scale s: (omega0 / 2 pi) s times the
// bin spacing 2 pi / (dt nfft) of the angular frequency. Bin k has the
// argument m times this, m = k on the positive side, k - nfft on the
// negative one.
double argument_per_bin(index_t nfft, double dt, double omega0, double s) {
  return kTwoPi / (dt * static_cast<double>(nfft)) * (omega0 / kTwoPi) * s;
}

Band wavelet_band(index_t nfft, double dt, double omega0, double s) {
  const Band none{1, 0};
  const double signed_per_bin = argument_per_bin(nfft, dt, omega0, s);
  const bool positive = signed_per_bin > 0.0;
  const double per_bin = std::fabs(signed_per_bin);
  if (!(per_bin > 0.0) || !std::isfinite(per_bin)) return none;
  const double lo = std::max(0.0, omega0 - kReach) / per_bin;
  const double hi = (omega0 + kReach) / per_bin;
  if (!(hi > 0.0)) return none;
  const index_t half = nfft / 2;
  // m is the distance from zero frequency in bins: m = k for positive
  // frequencies, m = nfft - k for negative ones (Nyquist is m = nfft/2).
  const index_t m_max = positive ? half - 1 : half;
  const index_t m_lo = lo >= static_cast<double>(m_max + 2)
                           ? m_max + 1
                           : std::max<index_t>(1, static_cast<index_t>(lo) - 1);
  const index_t m_hi =
      hi >= static_cast<double>(m_max) ? m_max : static_cast<index_t>(hi) + 1;
  if (m_lo > m_hi) return none;
  if (positive) return Band{m_lo, m_hi};
  return Band{nfft - m_hi, nfft - m_lo};
}

// The Morlet spectrum psi(arg) = pi^(-1/4) exp(-(arg - omega0)^2 / 2)
// along a run of bins whose arguments are arg0 + i darg, i < count, into
// psi[0 ... count-1]. With u = arg - omega0, exp(-u^2/2) steps from one
// bin to the next by the factor r = exp(-u darg - darg^2/2), and r itself
// by q = exp(-darg^2): two multiplications a bin instead of an
// exponential. Every kRestart bins the value is evaluated afresh, so the
// recurrence's rounding stays below 2 kRestart eps relative. Wide steps,
// where only a few bins are non-zero, take the exponential at every bin.
constexpr index_t kRestart = 32;

void morlet_run(double arg0, double darg, double omega0, index_t count,
                double *psi) {
  if (!(std::fabs(darg) <= 0.5)) {
    for (index_t i = 0; i < count; ++i)
      psi[i] = morlet_spectrum(arg0 + static_cast<double>(i) * darg, omega0);
    return;
  }
  const double q = std::exp(-darg * darg);
  for (index_t i0 = 0; i0 < count; i0 += kRestart) {
    const double u = (arg0 + static_cast<double>(i0) * darg) - omega0;
    double g = kMorletNorm * std::exp(-(u * u) / 2.0);
    double r = std::exp(-u * darg - darg * darg / 2.0);
    const index_t end = std::min(count, i0 + kRestart);
    for (index_t i = i0; i < end; ++i) {
      psi[i] = g;
      g *= r;
      r *= q;
    }
  }
}

// z = psi (f S) over count values, the forward product.
TALVO_CLONES
void product(const double *psi, index_t count, double f, const double *sre,
             const double *sim, double *zre, double *zim) {
  for (index_t i = 0; i < count; ++i) {
    zre[i] = psi[i] * (f * sre[i]);
    zim[i] = psi[i] * (f * sim[i]);
  }
}

// sum += (psi w) Z over count values, the inverse's sum over scales.
TALVO_CLONES
void accumulate(const double *psi, index_t count, double w, const double *zre,
                const double *zim, double *sre, double *sim) {
  for (index_t i = 0; i < count; ++i) {
    sre[i] += (psi[i] * w) * zre[i];
    sim[i] += (psi[i] * w) * zim[i];
  }
}

// Whether the bins' arguments may be taken as m times one step per bin,
// over the band: the bin spacing 2 pi / (dt nfft), omega0 / 2 pi, s and
// every partial product of the arguments, in the definition's order
// (omega_k c) s and in the engine's ((2 pi / (dt nfft)) c s) m, lie far
// inside the normal range of doubles. Then no product underflows to 0 or
// overflows in one order and not in the other, and the two differ only by
// rounding. Elsewhere (absurd dt, omega0 or s: subnormal, infinite, NaN)
// the wavelet is evaluated at every bin exactly as defined, which is also
// where it can be NaN (omega0 = +inf).
//
// Each factor is checked before the products that contain it, so a product
// that over- or underflows here only says "irregular" sooner.
bool regular_arguments(index_t nfft, double dt, double omega0, double s) {
  const double len = dt * static_cast<double>(nfft);
  const double step = kTwoPi / len, top = kPi / dt;
  const double c = std::fabs(omega0) / kTwoPi, as = std::fabs(s);
  for (double v :
       {len, step, top, c, as, step * c, top * c, step * c * as, top * c * as})
    if (!(v >= 1e-280 && v <= 1e280)) return false;
  return true;
}

// The definition's argument of bin k: (omega_k c) s, with omega_k the bin's
// angular frequency (negative from nfft/2 on) and c = omega0 / 2 pi.
double defined_argument(index_t k, index_t nfft, double dt, double c,
                        double s) {
  const double len = dt * static_cast<double>(nfft);
  const double w = k < nfft / 2 ? kTwoPi * static_cast<double>(k) / len
                                : -kTwoPi * static_cast<double>(nfft - k) / len;
  return (w * c) * s;
}

// Beyond this |omega0| the band is evaluated at the defined arguments
// rather than by the recurrence. The recurrence's arguments m per_bin
// differ from the definition's (omega_k c) s by a few units in the last
// place, and psi(arg) moves by up to 0.46 |darg| for a change darg of its
// argument, with darg growing as |arg| ~ |omega0|: about 5e-14 at 256, far
// inside the 1e-12 agreement, but without bound as omega0 grows (at 1e40
// one ulp of the argument is 2e24, and psi is 0.75 or 0 on its last bit).
constexpr double kSteadyOmega0 = 256.0;

// psi at the defined argument of each bin of a run.
void defined_run(index_t k, index_t step, index_t count, index_t nfft,
                 double dt, double omega0, double s, double *psi) {
  const double c = omega0 / kTwoPi;
  for (index_t i = 0; i < count; ++i)
    psi[i] =
        morlet_spectrum(defined_argument(k + i * step, nfft, dt, c, s), omega0);
}

// The wavelet of scale s where it can be non-zero, as runs of the plan's
// spectrum order (positions step by one within a run, bins by the run's
// step): f(position, psi, count) for each run, psi in the scratch row.
template <class F>
void for_wavelet(const FftPlan &plan, index_t nfft, double dt, double omega0,
                 double s, double *psi, F &&f) {
  const bool regular = regular_arguments(nfft, dt, omega0, s);
  const bool steady = regular && std::fabs(omega0) <= kSteadyOmega0;
  const Band band =
      regular ? wavelet_band(nfft, dt, omega0, s) : Band{1, nfft - 1};
  const double per_bin = argument_per_bin(nfft, dt, omega0, s);
  plan.for_runs(band.first, band.last,
                [&](index_t at, index_t k, index_t step, index_t count) {
                  if (steady) {
                    const index_t m = k < nfft / 2 ? k : k - nfft;
                    morlet_run(static_cast<double>(m) * per_bin,
                               static_cast<double>(step) * per_bin, omega0,
                               count, psi);
                  } else {
                    defined_run(k, step, count, nfft, dt, omega0, s, psi);
                  }
                  f(at, psi, count);
                });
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
// values, all in one block, each array kSplitSkew doubles past the end of
// the one before.
class Workspace {
 public:
  bool allocate(index_t n, index_t buffers) {
    nfft_ = padded_length(n);
    buffers_ = buffers;
    return plan_.prepare(nfft_) && store_.allocate(stride() * buffers + nfft_);
  }
  index_t nfft() const { return nfft_; }
  FftPlan &plan() { return plan_; }
  // A row of nfft doubles for the wavelet's values over a run.
  double *row() const { return store_.get() + 1 + stride() * buffers_; }
  Split buffer(index_t i) const {
    double *base = store_.get() + 1 + stride() * i;
    return Split{base, base + nfft_ + kSplitSkew};
  }

 private:
  index_t stride() const { return 2 * (nfft_ + kSplitSkew); }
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
  for (index_t t = 0; t < n; ++t)
    rec.re[t * rec.stride] = rec.im[t * rec.stride] = v;
}

// Moving a block of kBlock scales between time-major rows (scale values
// side by side) and one series per scale. Full blocks go four time points
// at a time through 4 x 4 transposes; the rest value by value.
#ifdef TALVO_HAVE_V4
// rows[i][j0 + b] -> col[b][t + i], i < 4, b < kBlock.
TALVO_CLONES
void gather_rows(const double *const *rows, double *const *col, index_t t) {
  for (index_t half = 0; half < kBlock; half += 4) {
    v4 r0, r1, r2, r3;
    load4(r0, rows[0] + half);
    load4(r1, rows[1] + half);
    load4(r2, rows[2] + half);
    load4(r3, rows[3] + half);
    transpose4(r0, r1, r2, r3);
    store4(col[half] + t, r0);
    store4(col[half + 1] + t, r1);
    store4(col[half + 2] + t, r2);
    store4(col[half + 3] + t, r3);
  }
}

// col[b][t + i] -> rows[i][b], the other way.
TALVO_CLONES
void scatter_rows(const double *const *col, double *const *rows, index_t t) {
  for (index_t half = 0; half < kBlock; half += 4) {
    v4 r0, r1, r2, r3;
    load4(r0, col[half] + t);
    load4(r1, col[half + 1] + t);
    load4(r2, col[half + 2] + t);
    load4(r3, col[half + 3] + t);
    transpose4(r0, r1, r2, r3);
    store4(rows[0] + half, r0);
    store4(rows[1] + half, r1);
    store4(rows[2] + half, r2);
    store4(rows[3] + half, r3);
  }
}
#endif

template <class Rows>
void rows_to_series(Rows in, index_t n, index_t j0, index_t nb, Split *col) {
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  if (nb == kBlock) {
    double *cre[kBlock], *cim[kBlock];
    for (index_t b = 0; b < kBlock; ++b) cre[b] = col[b].re, cim[b] = col[b].im;
    for (; t + 4 <= n; t += 4) {
      const double *re[4], *im[4];
      for (int i = 0; i < 4; ++i)
        re[i] = in.re_row(t + i) + j0, im[i] = in.im_row(t + i) + j0;
      gather_rows(re, cre, t);
      gather_rows(im, cim, t);
    }
  }
#endif
  for (; t < n; ++t) {
    const auto *re = in.re_row(t) + j0;
    const auto *im = in.im_row(t) + j0;
    for (index_t b = 0; b < nb; ++b) {
      col[b].re[t] = re[b];
      col[b].im[t] = im[b];
    }
  }
}

template <class Rows>
void series_to_rows(const Split *col, index_t n, index_t j0, index_t nb,
                    Rows out) {
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  if (nb == kBlock) {
    const double *cre[kBlock], *cim[kBlock];
    for (index_t b = 0; b < kBlock; ++b) cre[b] = col[b].re, cim[b] = col[b].im;
    for (; t + 4 <= n; t += 4) {
      double *re[4], *im[4];
      for (int i = 0; i < 4; ++i)
        re[i] = out.re_row(t + i) + j0, im[i] = out.im_row(t + i) + j0;
      scatter_rows(cre, re, t);
      scatter_rows(cim, im, t);
    }
  }
#endif
  for (; t < n; ++t) {
    double *re = out.re_row(t) + j0, *im = out.im_row(t) + j0;
    for (index_t b = 0; b < nb; ++b) {
      re[b] = col[b].re[t];
      im[b] = col[b].im[t];
    }
  }
}

// Sum of squares of a complex series: finite exactly when every value is
// finite and no square overflows.
TALVO_CLONES
double energy(Split z, index_t n) {
  double s = 0.0;
  for (index_t t = 0; t < n; ++t) s += z.re[t] * z.re[t] + z.im[t] * z.im[t];
  return s;
}

// Whether the spectrum of a column poisons its transform (see poisons()).
// By Cauchy-Schwarz no component of the spectrum of n values exceeds
// sqrt(n sum |z_t|^2), so a column of finite, not astronomically large
// values needs no look at its spectrum; the rest are scanned.
bool column_poisons(double column_energy, index_t n, double f0, Split spectrum,
                    index_t nfft) {
  const double reach = f0 * std::sqrt(static_cast<double>(n) * column_energy);
  if (std::isfinite(column_energy) && 2.0 * reach < DBL_MAX) return false;
  return poisons(extent_of(spectrum, nfft), f0);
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
  if (ws.plan().forward(spectrum, spare).re == spare.re)
    std::swap(spectrum, spare);
  const Extent extent = extent_of(spectrum, nfft);

  Split slot[kBlock];  // the array that holds scale b's result
  for (index_t b = 0; b < block; ++b) slot[b] = ws.buffer(b);
  for (index_t j0 = 0; j0 < g.count; j0 += block) {
    const index_t nb = std::min(block, g.count - j0);
    for (index_t b = 0; b < nb; ++b) {
      const double s = g.scales[j0 + b];
      const double f =
          forward_factor(c * s, g.power, static_cast<double>(nfft), g.dt);
      const Split z = slot[b];
      if (poisons(extent, f)) {
        std::fill(z.re, z.re + n, kNaN);
        std::fill(z.im, z.im + n, kNaN);
        continue;
      }
      clear(z, 0, nfft);
      for_wavelet(ws.plan(), nfft, g.dt, g.omega0, s, ws.row(),
                  [&](index_t at, const double *psi, index_t count) {
                    product(psi, count, f, spectrum.re + at, spectrum.im + at,
                            z.re + at, z.im + at);
                  });
      if (ws.plan().backward(z, spare).re == spare.re)
        std::swap(slot[b], spare);
    }
    series_to_rows(slot, n, j0, nb, out);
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
    rows_to_series(in, n, j0, nb, slot);
    for (index_t b = 0; b < nb && !poisoned; ++b) {
      const double s = g.scales[j0 + b];
      const double w = inverse_weight(s, g.power);
      const double column_energy = energy(slot[b], n);
      clear(slot[b], n, nfft);
      if (ws.plan().forward(slot[b], spare).re == spare.re)
        std::swap(slot[b], spare);
      const Split spectrum = slot[b];
      poisoned = !std::isfinite(w) ||
                 column_poisons(column_energy, n, f0, spectrum, nfft);
      const double wf = w * f0;
      for_wavelet(ws.plan(), nfft, g.dt, g.omega0, s, ws.row(),
                  [&](index_t at, const double *psi, index_t count) {
                    accumulate(psi, count, wf, spectrum.re + at,
                               spectrum.im + at, sum.re + at, sum.im + at);
                  });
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
