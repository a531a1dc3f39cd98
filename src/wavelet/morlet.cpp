// The Morlet wavelet along the bins of an FFT: the band, the recurrence
// and its lanes, the far tail, the defined arguments; and the export
// morletFD.
#include "morlet.h"

#include <algorithm>

#include "../config.h"
#include "../numeric/simd.h"
#include "talvo.h"

namespace talvo {
namespace {

// exp(-u^2 / 2) is exactly 0 in double once u^2 / 2 > 745.2, that is
// |u| > 38.6; bins whose argument lies more than kReach from omega0 are
// skipped without being evaluated.
constexpr double kReach = 40.0;

// Long before that the wavelet is below the resolution of the values the
// band holds: with u_near the u of the bin nearest the peak (0 when the
// peak lies among the bins), psi(u) / psi(u_near) = exp(-(u^2 - u_near^2)
// / 2) falls below r once u^2 > u_near^2 - 2 ln r (|u| > 9.12 about a peak
// among the bins for r = kBandResolution).

// With u = arg - omega0, exp(-u^2/2) steps from one bin to the next by the
// factor r = exp(-u darg - darg^2/2), and r itself by q = exp(-darg^2): two
// multiplications a bin instead of an exponential. Every kRestart bins the
// value is evaluated afresh, so the recurrence's rounding stays below
// 2 kRestart eps relative. Wide steps, where only a few bins are non-zero,
// take the exponential at every bin.
constexpr index_t kRestart = 32;

// The far tail. Once u^2/2 passes about 708 the values leave the normal
// range: a start that is 0 or subnormal has lost the bits the recurrence
// multiplies up, and a product that falls below DBL_MIN rounds to the
// subnormal grid at every step. A stretch of kRestart bins whose larger
// end reaches kTailExponent therefore runs 2^1000 (e^693.1) higher, where
// every value of the band (u^2/2 <= 41^2/2 = 840.5) is a normal double,
// and each value is brought down by one exact power of two: one rounding,
// the one the exponential itself makes at a subnormal result. Adding
// 1000 ln 2 to the exponent costs half an ulp of a number near 700,
// 6e-14 relative, the size of the exponent's own rounding there.
constexpr double kTailExponent = 700.0;
constexpr double kTailShift = 693.14718055994530942;  // 1000 ln 2
constexpr double kTailScale = 0x1p-1000;

// One stretch of the recurrence: its first value g (before the scale),
// its first ratio r, and the scale its values are brought down by (1, or
// kTailScale in the far tail).
struct Stretch {
  double g, r, scale;
};

// The stretch of bins i0 ... end-1 of a run from arg0 by darg.
Stretch stretch_at(double arg0, double darg, double omega0, index_t i0,
                   index_t end) {
  const double u = (arg0 + static_cast<double>(i0) * darg) - omega0;
  const double v = (arg0 + static_cast<double>(end - 1) * darg) - omega0;
  const double r = std::exp(-u * darg - darg * darg / 2.0);
  if (std::max(u * u, v * v) / 2.0 > kTailExponent)
    return Stretch{kMorletNorm * std::exp(-(u * u) / 2.0 + kTailShift), r,
                   kTailScale};
  return Stretch{kMorletNorm * std::exp(-(u * u) / 2.0), r, 1.0};
}

// psi[i] = g scale, then g *= r and r *= q, for i < count: one stretch.
// Inlined with a literal scale of 1, the multiplication by it folds away.
TALVO_INLINE void recur(double g, double r, double q, double scale,
                        index_t count, double *psi) {
  for (index_t i = 0; i < count; ++i) {
    psi[i] = g * scale;
    g *= r;
    r *= q;
  }
}
TALVO_INLINE void recur(const Stretch &st, double q, index_t count,
                        double *psi) {
  if (st.scale == 1.0)
    recur(st.g, st.r, q, 1.0, count, psi);
  else
    recur(st.g, st.r, q, st.scale, count, psi);
}

// st[0 ... lanes-1]: the stretches from psi on, kRestart bins apart, all of
// kRestart bins but the last, which has last bins.
void recur_each(const Stretch *st, index_t lanes, index_t last, double q,
                double *psi) {
  for (index_t k = 0; k < lanes; ++k)
    recur(st[k], q, k + 1 < lanes ? kRestart : last, psi + k * kRestart);
}

// Each bin of a stretch waits for the multiplications of the bin before
// it, so one stretch alone runs at a multiplication's latency a bin. Up to
// eight stretches side by side, one a lane in two groups of four, run
// eight chains at once: the same three products per bin in the same
// order, so the same values, an eighth of the wait. Every fourth bin, each
// group's last four values turn into four values of each of its stretches
// (a 4 x 4 transpose), stored whole but for the last stretch's values past
// its last whole four. On up to three stretches (96 bins) the lanes' setup
// and transposes cost more than the wait they save (30-40 ns more than one
// stretch after the other on two, about even on four), so those go one
// after the other (kLanesFrom). st[] holds kLanes stretches, those from
// lanes on zero.
constexpr index_t kLanes = 8;
constexpr index_t kLanesFrom = 4;
static_assert(kRestart % 4 == 0, "a stretch is whole groups of four bins");
#ifdef TALVO_HAVE_V4
TALVO_CLONES
void recur_lanes(const Stretch *st, index_t lanes, index_t last, double q,
                 double *psi) {
  v4 g[2], r[2], scale[2];
  for (int h = 0; h < 2; ++h) {
    const Stretch *s = st + 4 * h;
    g[h] = v4{s[0].g, s[1].g, s[2].g, s[3].g};
    r[h] = v4{s[0].r, s[1].r, s[2].r, s[3].r};
    scale[h] = v4{s[0].scale, s[1].scale, s[2].scale, s[3].scale};
  }
  const v4 qq{q, q, q, q};
  const index_t whole = last == kRestart ? lanes : lanes - 1;
  for (index_t i = 0; i < kRestart; i += 4) {
    v4 out[8];
    TALVO_UNROLL(4)
    for (int k = 0; k < 4; ++k) {
      TALVO_UNROLL(2)
      for (int h = 0; h < 2; ++h) {
        out[4 * h + k] = g[h] * scale[h];
        g[h] *= r[h];
        r[h] *= qq;
      }
    }
    transpose4(out[0], out[1], out[2], out[3]);
    transpose4(out[4], out[5], out[6], out[7]);
    for (index_t k = 0; k < whole; ++k) store4(psi + k * kRestart + i, out[k]);
    if (whole < lanes && i < last) {
      double v[4];
      store4(v, out[whole]);
      std::copy(v, v + std::min<index_t>(4, last - i),
                psi + whole * kRestart + i);
    }
  }
}
#else
void recur_lanes(const Stretch *st, index_t lanes, index_t last, double q,
                 double *psi) {
  recur_each(st, lanes, last, q, psi);
}
#endif

// The definition's argument of bin k: (omega_k c) s, with omega_k the bin's
// angular frequency (negative from nfft/2 on) and c = omega0 / 2 pi.
double defined_argument(index_t k, index_t nfft, double dt, double c,
                        double s) {
  const double len = dt * static_cast<double>(nfft);
  const double w = k < nfft / 2 ? kTwoPi * static_cast<double>(k) / len
                                : -kTwoPi * static_cast<double>(nfft - k) / len;
  return (w * c) * s;
}

double square(double v) { return v * v; }

// |u| = |m per_bin - omega0| of the bin m in 1 ... m_max nearest the
// peak, per_bin > 0 finite.
double nearest_u(double omega0, double per_bin, index_t m_max) {
  const double at = omega0 / per_bin;
  if (!(at > 1.0)) return std::fabs(per_bin - omega0);
  const double top = static_cast<double>(m_max);
  if (!(at < top)) return std::fabs(top * per_bin - omega0);
  return std::fabs(std::nearbyint(at) * per_bin - omega0);
}

}  // namespace

// The band's ends: with u_near the u of the bin nearest the peak (see
// kReach above), out to |u| = sqrt(u_near^2 - 2 ln resolution), at most
// kReach, either side of omega0, one bin of margin each side.
Band Morlet::band(index_t nfft, double signed_per_bin,
                  double resolution) const {
  const Band none{1, 0};
  const bool positive = signed_per_bin > 0.0;
  const double per_bin = std::fabs(signed_per_bin);
  if (!(per_bin > 0.0) || !std::isfinite(per_bin)) return none;
  const index_t half = nfft / 2;
  // m is the distance from zero frequency in bins: m = k for positive
  // frequencies, m = nfft - k for negative ones (Nyquist is m = nfft/2).
  const index_t m_max = positive ? half - 1 : half;
  const double reach =
      resolution > 0.0
          ? std::min(kReach,
                     std::sqrt(square(nearest_u(omega0_, per_bin, m_max)) -
                               2.0 * std::log(resolution)))
          : kReach;
  const double lo = std::max(0.0, omega0_ - reach) / per_bin;
  const double hi = (omega0_ + reach) / per_bin;
  if (!(hi > 0.0)) return none;
  const index_t m_lo = lo >= static_cast<double>(m_max + 2)
                           ? m_max + 1
                           : std::max<index_t>(1, static_cast<index_t>(lo) - 1);
  const index_t m_hi =
      hi >= static_cast<double>(m_max) ? m_max : static_cast<index_t>(hi) + 1;
  if (m_lo > m_hi) return none;
  if (positive) return Band{m_lo, m_hi};
  return Band{nfft - m_hi, nfft - m_lo};
}

ScaleBins Morlet::on_bins(index_t nfft, double dt, double s,
                          double resolution) const {
  const double per_bin =
      kTwoPi / (dt * static_cast<double>(nfft)) * (omega0_ / kTwoPi) * s;
  const bool regular = regular_arguments(nfft, dt, s);
  const Band bins =
      regular ? band(nfft, per_bin, resolution) : Band{1, nfft - 1};
  return ScaleBins{nfft,    dt,
                   s,       bins,
                   per_bin, regular && std::fabs(omega0_) <= kSteadyOmega0};
}

void Morlet::run(const ScaleBins &bins, index_t k, index_t step, index_t count,
                 double *psi) const {
  if (!bins.steady) return defined_run(bins, k, step, count, psi);
  const index_t m = k < bins.nfft / 2 ? k : k - bins.nfft;
  recurrence(static_cast<double>(m) * bins.per_bin,
             static_cast<double>(step) * bins.per_bin, count, psi);
}

void Morlet::recurrence(double arg0, double darg, index_t count,
                        double *psi) const {
  if (!(std::fabs(darg) <= 0.5)) {
    for (index_t i = 0; i < count; ++i)
      psi[i] = spectrum(arg0 + static_cast<double>(i) * darg);
    return;
  }
  const double q = std::exp(-darg * darg);
  for (index_t i0 = 0; i0 < count; i0 += kLanes * kRestart) {
    const index_t left = count - i0;
    const index_t lanes = std::min(kLanes, (left + kRestart - 1) / kRestart);
    Stretch st[kLanes];
    for (index_t k = 0; k < lanes; ++k) {
      const index_t from = i0 + k * kRestart;
      st[k] = stretch_at(arg0, darg, omega0_, from,
                         std::min(count, from + kRestart));
    }
    const index_t last = left - (lanes - 1) * kRestart;
    if (lanes < kLanesFrom) {
      recur_each(st, lanes, last, q, psi + i0);
      continue;
    }
    for (index_t k = lanes; k < kLanes; ++k) st[k] = Stretch{0.0, 0.0, 0.0};
    recur_lanes(st, lanes, last, q, psi + i0);
  }
}

// The arguments may be taken as m times one step per bin when the bin
// spacing 2 pi / (dt nfft), omega0 / 2 pi, s and every partial product of
// the arguments, in the definition's order (omega_k c) s and in the
// recurrence's ((2 pi / (dt nfft)) c s) m, lie far inside the normal range
// of doubles. Then no product underflows to 0 or overflows in one order and
// not in the other, and the two differ only by rounding. Elsewhere (absurd
// dt, omega0 or s: subnormal, infinite, NaN) the wavelet is evaluated at
// every bin exactly as defined, which is also where it can be NaN
// (omega0 = +inf).
//
// Each factor is checked before the products that contain it, so a product
// that over- or underflows here only says "irregular" sooner.
bool Morlet::regular_arguments(index_t nfft, double dt, double s) const {
  const double len = dt * static_cast<double>(nfft);
  const double step = kTwoPi / len, top = kPi / dt;
  const double c = std::fabs(omega0_) / kTwoPi, as = std::fabs(s);
  for (double v :
       {len, step, top, c, as, step * c, top * c, step * c * as, top * c * as})
    if (!(v >= 1e-280 && v <= 1e280)) return false;
  return true;
}

void Morlet::defined_run(const ScaleBins &bins, index_t k, index_t step,
                         index_t count, double *psi) const {
  const double c = omega0_ / kTwoPi;
  for (index_t i = 0; i < count; ++i)
    psi[i] =
        spectrum(defined_argument(k + i * step, bins.nfft, bins.dt, c, bins.s));
}

}  // namespace talvo

double morletFD(double arg, int /*reserved*/, double omega0) {
  return talvo::Morlet{omega0}.spectrum(arg);
}
