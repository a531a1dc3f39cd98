#include "three_series.h"

#include <algorithm>
#include <cmath>

#include "../numeric/arrays.h"

namespace talvo {
namespace {

// The smoothed products of one scale of the three pairs: from (y, x) C_yx,
// P_y and P_x, from (y, z) C_yz and P_z, from (x, z) C_xz alone. (The
// second pair smooths P_y again; the first pair's is used throughout.)
struct Triple {
  const Smoothed &yx, &yz, &xz;
};

// The three pairs smoothed in lock-step, scale by scale.
class TripleSmoother {
 public:
  bool prepare(index_t n, const Grid &g, double voices, bool keep) {
    count_ = g.count;
    return yx_.prepare(n, g, voices, keep) && yz_.prepare(n, g, voices, keep) &&
           xz_.prepare(n, g, voices, keep, false);
  }

  // sink(j, Triple) for every scale j in order.
  template <class Sink>
  void run(ComplexView<const double> wy, ComplexView<const double> wx,
           ComplexView<const double> wz, Sink &&sink) {
    for (index_t j = 0; j < count_; ++j) {
      const Smoothed yx = yx_.at(j, wy, wx);
      const Smoothed yz = yz_.at(j, wy, wz);
      const Smoothed xz = xz_.at(j, wx, wz);
      sink(j, Triple{yx, yz, xz});
    }
  }

 private:
  index_t count_ = 0;
  PairSmoothing yx_, yz_, xz_;
};

// Why the measures are what they are. Write E for the smoothing's weighted
// sum over neighbouring coefficients (a mean with non-negative weights),
// and take the series in the units in which E|W_a|^2 = 1, so that
// g_ab = E[W_a W_b*].
//
// Multiple: the best prediction of W_y from W_x and W_z in the least
// squares of E is b_x W_x + b_z W_z with E[(W_y - b_x W_x - b_z W_z) W_x*]
// = E[(...) W_z*] = 0, i.e. g_yx = b_x + b_z g_zx and g_yz = b_x g_xz +
// b_z, so that
//   b_x = (g_yx - g_yz g_xz*) / (1 - |g_xz|^2),
//   b_z = (g_yz - g_xz g_yx) / (1 - |g_xz|^2).
// The share of E|W_y|^2 it explains, the multiple R^2, is
// E[(b_x W_x + b_z W_z) W_y*] = b_x g_yx* + b_z g_yz*
//   = (|g_yx|^2 + |g_yz|^2 - g_yz g_xz* g_yx* - g_xz g_yx g_yz*)
//     / (1 - |g_xz|^2),
// and the two middle terms are complex conjugates: their sum is
// 2 Re(g_yx g_xz g_yz*).
//
// Partial: the residuals of W_y and W_x after their predictions from W_z
// alone are W_y - g_yz W_z and W_x - g_xz W_z; their cross product is
// g_yx - g_yz g_xz*, their powers 1 - |g_yz|^2 and 1 - |g_xz|^2, and the
// partial coherence is the squared coherency of the two residuals.
//
// Multiplying through by the powers gives both in the smoothed products
// themselves, without a square root (the forms below): the denominators
// are 2 x 2 minors of the matrix, non-negative to rounding, and zero when
// a driver is wholly one with the other (then nothing is left to relate).
struct Products {
  double py, px, pz;  // P_y, P_x, P_z
  double a, b;        // C_yx
  double c, d;        // C_yz
  double e, f;        // C_xz
};

inline Products products(const Triple &s, index_t t) {
  return Products{s.yx.p[t],   s.yx.q[t],   s.yz.q[t],
                  s.yx.cre[t], s.yx.cim[t], s.yz.cre[t],
                  s.yz.cim[t], s.xz.cre[t], s.xz.cim[t]};
}

// C_yx P_z - C_yz C_xz*: the residuals' cross product times P_z.
inline void partial_numerator(const Products &m, double *re, double *im) {
  *re = m.a * m.pz - (m.c * m.e + m.d * m.f);
  *im = m.b * m.pz - (m.d * m.e - m.c * m.f);
}

// |C_yx P_z - C_yz C_xz*|^2 / ((P_y P_z - |C_yz|^2) (P_x P_z - |C_xz|^2)).
inline double partial_coherence(const Products &m) {
  double re, im;
  partial_numerator(m, &re, &im);
  const double den = (m.py * m.pz - (m.c * m.c + m.d * m.d)) *
                     (m.px * m.pz - (m.e * m.e + m.f * m.f));
  return den > 0.0 ? std::min(1.0, (re * re + im * im) / den) : 0.0;
}

// (P_z |C_yx|^2 + P_x |C_yz|^2 - 2 Re(C_yx C_xz C_yz*))
//   / (P_y (P_x P_z - |C_xz|^2));
// where x and z are one (the minor vanishes), the larger of the two
// coherences, which is then what y shares with both.
inline double multiple_coherence(const Products &m) {
  const double yx = m.a * m.a + m.b * m.b, yz = m.c * m.c + m.d * m.d;
  const double ur = m.a * m.e - m.b * m.f, ui = m.a * m.f + m.b * m.e;
  const double num = m.pz * yx + m.px * yz - 2.0 * (ur * m.c + ui * m.d);
  const double den = m.py * (m.px * m.pz - (m.e * m.e + m.f * m.f));
  if (den > 0.0) return std::clamp(num / den, 0.0, 1.0);
  const double pair = std::max(yx / (m.py * m.px), yz / (m.py * m.pz));
  return m.py > 0.0 && pair > 0.0 ? std::min(1.0, pair) : 0.0;
}

}  // namespace

bool three_series_coherence(ComplexView<const double> wy,
                            ComplexView<const double> wx,
                            ComplexView<const double> wz, index_t n,
                            const Grid &g, double voices, ThreeSeriesOut out) {
  if (n < 1 || g.count < 1) return true;
  TripleSmoother smoother;
  if (!smoother.prepare(n, g, voices, false)) {
    for (double *v : {out.partial, out.partial_phase, out.multiple})
      fill_nan(v, n * g.count);
    return false;
  }
  smoother.run(wy, wx, wz, [&](index_t j, const Triple &s) {
    double *partial = out.partial + j * n, *phase = out.partial_phase + j * n;
    double *multiple = out.multiple + j * n;
    for (index_t t = 0; t < n; ++t) {
      const Products m = products(s, t);
      double re, im;
      partial_numerator(m, &re, &im);
      partial[t] = partial_coherence(m);
      phase[t] = std::atan2(im, re);
      multiple[t] = multiple_coherence(m);
    }
  });
  return true;
}

Outcome three_series_thresholds(index_t n, const Grid &g, double voices,
                                const TripleDesign &design, NormalSource &noise,
                                LoopMonitor &monitor, double *partial,
                                double *multiple) {
  const index_t J = g.count;
  fill_nan(partial, J);
  fill_nan(multiple, J);
  if (n < 1 || J < 1) return Outcome::done;
  Grid grid = g;
  grid.power = kEnergyPower;
  TripleSmoother smoother;
  Vector series, coef;
  Histogram hp = unit_histogram(), hm = unit_histogram();
  const index_t size = n * J;
  if (!series.allocate(3 * n) || !coef.allocate(6 * size) ||
      !hp.allocate(J) || !hm.allocate(J) ||
      !smoother.prepare(n, grid, voices, true))
    return Outcome::no_memory;
  double *y = series.data(), *x = y + n, *z = x + n;
  bool finite = true;
  const ComplexColumns wy{coef.data(), n, &finite},
      wx{coef.data() + 2 * size, n, &finite},
      wz{coef.data() + 4 * size, n, &finite};

  for (index_t k = 0; k < design.triples; ++k) {
    red_noise(design.lag1_y, 1.0, n, noise, y);
    red_noise(design.lag1_x, 1.0, n, noise, x);
    red_noise(design.lag1_z, 1.0, n, noise, z);
    for (double *v : {y, x, z}) remove_mean(v, n);
    if (!forward_engine(y, n, grid, wy) || !forward_engine(x, n, grid, wx) ||
        !forward_engine(z, n, grid, wz))
      return Outcome::no_memory;
    smoother.run(interleaved_columns<const double>(wy.z, n), interleaved_columns<const double>(wx.z, n),
                 interleaved_columns<const double>(wz.z, n),
                 [&](index_t j, const Triple &s) {
                   const int *admit = design.mask + j * n;
                   count_bins(
                       [&s](index_t t) {
                         return partial_coherence(products(s, t));
                       },
                       admit, n, hp, j);
                   count_bins(
                       [&s](index_t t) {
                         return multiple_coherence(products(s, t));
                       },
                       admit, n, hm, j);
                 });
    if (!monitor.proceed(k + 1, design.triples)) return Outcome::stopped;
  }
  for (index_t j = 0; j < J; ++j) {
    partial[j] = hp.quantile(j, design.level);
    multiple[j] = hm.quantile(j, design.level);
  }
  return Outcome::done;
}

}  // namespace talvo
