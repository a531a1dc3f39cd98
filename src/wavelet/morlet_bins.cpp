#include "morlet_bins.h"

#include <algorithm>

#include "../config.h"
#include "../numeric/constants.h"
#include "morlet.h"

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

// psi[i] = g scale, then g *= r and r *= q, for i < count. Inlined with a
// literal scale of 1, the multiplication by it folds away.
TALVO_INLINE void recur(double g, double r, double q, double scale,
                        index_t count, double *psi) {
  for (index_t i = 0; i < count; ++i) {
    psi[i] = g * scale;
    g *= r;
    r *= q;
  }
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

double argument_per_bin(index_t nfft, double dt, double omega0, double s) {
  return kTwoPi / (dt * static_cast<double>(nfft)) * (omega0 / kTwoPi) * s;
}

Band wavelet_band(index_t nfft, double dt, double omega0, double s,
                  double resolution) {
  const Band none{1, 0};
  const double signed_per_bin = argument_per_bin(nfft, dt, omega0, s);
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
                     std::sqrt(square(nearest_u(omega0, per_bin, m_max)) -
                               2.0 * std::log(resolution)))
          : kReach;
  const double lo = std::max(0.0, omega0 - reach) / per_bin;
  const double hi = (omega0 + reach) / per_bin;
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

void morlet_run(double arg0, double darg, double omega0, index_t count,
                double *psi) {
  if (!(std::fabs(darg) <= 0.5)) {
    for (index_t i = 0; i < count; ++i)
      psi[i] = morlet_spectrum(arg0 + static_cast<double>(i) * darg, omega0);
    return;
  }
  const double q = std::exp(-darg * darg);
  for (index_t i0 = 0; i0 < count; i0 += kRestart) {
    const index_t end = std::min(count, i0 + kRestart);
    const double u = (arg0 + static_cast<double>(i0) * darg) - omega0;
    const double v = (arg0 + static_cast<double>(end - 1) * darg) - omega0;
    const double r = std::exp(-u * darg - darg * darg / 2.0);
    if (std::max(u * u, v * v) / 2.0 > kTailExponent)
      recur(kMorletNorm * std::exp(-(u * u) / 2.0 + kTailShift), r, q,
            kTailScale, end - i0, psi + i0);
    else
      recur(kMorletNorm * std::exp(-(u * u) / 2.0), r, q, 1.0, end - i0,
            psi + i0);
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
bool regular_arguments(index_t nfft, double dt, double omega0, double s) {
  const double len = dt * static_cast<double>(nfft);
  const double step = kTwoPi / len, top = kPi / dt;
  const double c = std::fabs(omega0) / kTwoPi, as = std::fabs(s);
  for (double v :
       {len, step, top, c, as, step * c, top * c, step * c * as, top * c * as})
    if (!(v >= 1e-280 && v <= 1e280)) return false;
  return true;
}

void defined_run(index_t k, index_t step, index_t count, index_t nfft,
                 double dt, double omega0, double s, double *psi) {
  const double c = omega0 / kTwoPi;
  for (index_t i = 0; i < count; ++i)
    psi[i] =
        morlet_spectrum(defined_argument(k + i * step, nfft, dt, c, s), omega0);
}

}  // namespace talvo
