#include "three_series.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "../numeric/arrays.h"
#include "../numeric/simd.h"

namespace talvo {
namespace {

// The smoothed products of one scale of the three pairs: from (y, x) C_yx,
// P_y and P_x, from (y, z) C_yz and P_z, from (x, z) C_xz alone. (The
// second pair smooths P_y again; the first pair's is used throughout.)
struct Triple {
  const Smoothed &yx, &yz, &xz;
};

// The series of a triple, in the order of their columns.
enum Series : int { kY = 0, kX = 1, kZ = 2 };

// The columns of the transforms of the three series, made a scale at a
// time into a ring of slots as the pairs' smoothings ask for them. By its
// j-th scale a smoothing has read the scales up to j + reach, and the
// three pairs ask for the same scales in turn, so reach + 1 slots hold
// every scale asked for at one step: each scale's three columns are made
// once. With fewer (allocate()'s reach less than the smoothing's), a slot
// found holding another scale is made again, to the same values: with one
// slot, the first step's reach + 1 scales twice more, for the second and
// the third pair, and every later scale once, since the three pairs then
// ask for it one after the other (a single call's choice: four slots
// fewer are 12.6 MB at 2^16 points). finite() says whether every value made
// so far was.
class TripleColumns {
 public:
  bool allocate(index_t n, const Grid &g, index_t reach) {
    n_ = n;
    slots_ = std::min(g.count, reach + 1);
    held_.reset(new (std::nothrow) index_t[slots_]);
    return held_ != nullptr && y_.allocate(n, g) && x_.allocate(n, g) &&
           z_.allocate(n, g) && store_.allocate(6 * slots_ * (n + kSplitSkew));
  }
  // The spectra of the series y, x and z of n values, for the scales that
  // follow.
  void prepare(const double *y, const double *x, const double *z) {
    y_.prepare(y);
    x_.prepare(x);
    z_.prepare(z);
    std::fill(held_.get(), held_.get() + slots_, index_t{-1});
    finite_ = true;
  }
  // Scale k's column of series s.
  ComplexView<const double> column(index_t k, Series s) {
    const index_t slot = k % slots_;
    if (held_[slot] != k) {
      finite_ &= y_.column(k, view(slot, kY));
      finite_ &= x_.column(k, view(slot, kX));
      finite_ &= z_.column(k, view(slot, kZ));
      held_[slot] = k;
    }
    const ComplexView<> c = view(slot, s);
    return ComplexView<const double>{c.re, c.im};
  }
  bool finite() const { return finite_; }

 private:
  ComplexView<> view(index_t slot, Series s) const {
    double *base = store_.data() + 2 * (3 * slot + s) * (n_ + kSplitSkew);
    return ComplexView<>{base, base + n_ + kSplitSkew};
  }
  index_t n_ = 0, slots_ = 1;
  bool finite_ = true;
  ScaleTransform y_, x_, z_;
  Vector store_;
  std::unique_ptr<index_t[]> held_;  // the scale each slot holds, -1: none
};

// Two of the three series' columns, as one pair's smoothing reads them.
class TriplePair final : public PairColumnSource {
 public:
  TriplePair(TripleColumns &columns, Series a, Series b)
      : columns_(columns), a_(a), b_(b) {}
  void columns(index_t k, ComplexView<const double> *x,
               ComplexView<const double> *y) override {
    *x = columns_.column(k, a_);
    *y = columns_.column(k, b_);
  }

 private:
  TripleColumns &columns_;
  Series a_, b_;
};

// The three pairs smoothed in lock-step, scale by scale, from the
// transforms of three series made a scale at a time.
class TripleSmoother {
 public:
  // fast: the loops' smoothing (PairSmoothing::prepare()).
  bool prepare(index_t n, const Grid &g, double voices, bool keep,
               bool fast = false) {
    count_ = g.count;
    // One time smoothing for the three pairs; the loops keep a ring of
    // reach + 1 slots of columns, a single call one slot (see
    // TripleColumns).
    return yx_.prepare(n, g, voices, keep, true, fast) &&
           yz_.prepare(n, g, voices, keep, true, fast, &yx_) &&
           xz_.prepare(n, g, voices, keep, false, fast, &yx_) &&
           columns_.allocate(n, g, fast ? yx_.reach() : 0);
  }

  // sink(j, Triple) for every scale j in order, of the series y, x and z.
  template <class Sink>
  void run(const double *y, const double *x, const double *z, Sink &&sink) {
    columns_.prepare(y, x, z);
    TriplePair yx{columns_, kY, kX}, yz{columns_, kY, kZ}, xz{columns_, kX, kZ};
    for (index_t j = 0; j < count_; ++j) {
      const Smoothed a = yx_.at(j, yx);
      const Smoothed b = yz_.at(j, yz);
      const Smoothed c = xz_.at(j, xz);
      sink(j, Triple{a, b, c});
    }
  }
  bool finite() const { return columns_.finite(); }

 private:
  index_t count_ = 0;
  PairSmoothing yx_, yz_, xz_;
  TripleColumns columns_;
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

// A minor P_a P_z - |C_az|^2 is a difference of two products that agree
// where a and z are one: its rounding is some units of the last place of
// P_a P_z. At or below this share of P_a P_z it is that rounding, not a
// residual power, and the ratio over it would be one rounding over
// another (anything in [0, 1]); it is then taken as zero.
constexpr double kMinorRounding = 1e-12;

inline bool residual(double product, double minor) {
  return minor > kMinorRounding * product;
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
  const double my = m.py * m.pz - (m.c * m.c + m.d * m.d);
  const double mx = m.px * m.pz - (m.e * m.e + m.f * m.f);
  if (!residual(m.py * m.pz, my) || !residual(m.px * m.pz, mx)) return 0.0;
  return std::min(1.0, (re * re + im * im) / (my * mx));
}

// (P_z |C_yx|^2 + P_x |C_yz|^2 - 2 Re(C_yx C_xz C_yz*))
//   / (P_y (P_x P_z - |C_xz|^2));
// where x and z are one (the minor vanishes), the larger of the two
// coherences, which is then what y shares with both.
inline double multiple_coherence(const Products &m) {
  const double yx = m.a * m.a + m.b * m.b, yz = m.c * m.c + m.d * m.d;
  const double ur = m.a * m.e - m.b * m.f, ui = m.a * m.f + m.b * m.e;
  const double num = m.pz * yx + m.px * yz - 2.0 * (ur * m.c + ui * m.d);
  const double mx = m.px * m.pz - (m.e * m.e + m.f * m.f);
  if (m.py > 0.0 && residual(m.px * m.pz, mx)) {
    return std::clamp(num / (m.py * mx), 0.0, 1.0);
  }
  const double pair = std::max(yx / (m.py * m.px), yz / (m.py * m.pz));
  return m.py > 0.0 && pair > 0.0 ? std::min(1.0, pair) : 0.0;
}

// partial_coherence() and multiple_coherence() of t = 0 ... n-1 into
// partial[t] and multiple[t]: the same values, four at a time, each lane's
// branches taken as selections.
TALVO_CLONES
void measures(const Triple &s, index_t n, double *partial, double *multiple) {
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  typedef long long m4 __attribute__((vector_size(32)));
  const v4 zero = {0.0, 0.0, 0.0, 0.0}, one = {1.0, 1.0, 1.0, 1.0};
  for (; t + 4 <= n; t += 4) {
    v4 py, px, pz, a, b, c, d, e, f;
    load4(py, s.yx.p + t);
    load4(px, s.yx.q + t);
    load4(pz, s.yz.q + t);
    load4(a, s.yx.cre + t);
    load4(b, s.yx.cim + t);
    load4(c, s.yz.cre + t);
    load4(d, s.yz.cim + t);
    load4(e, s.xz.cre + t);
    load4(f, s.xz.cim + t);
    // Partial: partial_numerator(), the minors and residual().
    const v4 re = a * pz - (c * e + d * f), im = b * pz - (d * e - c * f);
    const v4 my = py * pz - (c * c + d * d), mx = px * pz - (e * e + f * f);
    const m4 ry = my > kMinorRounding * (py * pz),
             rx = mx > kMinorRounding * (px * pz);
    const v4 ratio = (re * re + im * im) / (my * mx);
    const v4 pc = ratio < one ? ratio : one;
    store4(partial + t, (ry & rx) ? pc : zero);
    // Multiple: the full form where the minor holds, else the larger of
    // the two coherences.
    const v4 yx = a * a + b * b, yz = c * c + d * d;
    const v4 ur = a * e - b * f, ui = a * f + b * e;
    const v4 num = pz * yx + px * yz - 2.0 * (ur * c + ui * d);
    const v4 full = num / (py * mx);
    const v4 clamped = full < zero ? zero : (one < full ? one : full);
    const v4 g1 = yx / (py * px), g2 = yz / (py * pz);
    const v4 pair = g1 < g2 ? g2 : g1;
    const m4 positive = py > zero;
    const v4 fallback =
        (positive & (pair > zero)) ? (pair < one ? pair : one) : zero;
    store4(multiple + t, (positive & rx) ? clamped : fallback);
  }
#endif
  for (; t < n; ++t) {
    const Products m = products(s, t);
    partial[t] = partial_coherence(m);
    multiple[t] = multiple_coherence(m);
  }
}

}  // namespace

Outcome series_three_coherence(const double *y, const double *x,
                               const double *z, index_t n, const Grid &g,
                               double voices, const double *threshold,
                               ThreeSeriesOut out) {
  const index_t J = g.count;
  if (n < 1 || J < 1) return Outcome::done;
  const bool partial = out.measure == ThreeMeasure::partial;
  TripleSmoother smoother;
  if (!smoother.prepare(n, g, voices, false)) {
    fill_nan(out.value, n * J);
    if (partial) fill_nan(out.phase, n * J);
    std::fill(out.mask, out.mask + n * J, 0);
    return Outcome::no_memory;
  }
  smoother.run(y, x, z, [&](index_t j, const Triple &s) {
    double *value = out.value + j * n;
    int *mask = out.mask + j * n;
    if (partial) {
      double *phase = out.phase + j * n;
      for (index_t t = 0; t < n; ++t) {
        const Products m = products(s, t);
        double re, im;
        partial_numerator(m, &re, &im);
        value[t] = partial_coherence(m);
        phase[t] = std::atan2(im, re);
      }
    } else {
      for (index_t t = 0; t < n; ++t)
        value[t] = multiple_coherence(products(s, t));
    }
    for (index_t t = 0; t < n; ++t) mask[t] = value[t] > threshold[j];
  });
  return smoother.finite() ? Outcome::done : Outcome::overflow;
}

Outcome three_series_thresholds(index_t n, const Grid &g, double voices,
                                const TripleDesign &design, NormalSource &noise,
                                LoopMonitor &monitor, double *partial,
                                double *multiple, double *partial_average,
                                double *multiple_average) {
  const index_t J = g.count;
  const bool averaged = partial_average != nullptr && multiple_average != nullptr;
  fill_nan(partial, J);
  fill_nan(multiple, J);
  if (averaged) {
    fill_nan(partial_average, J);
    fill_nan(multiple_average, J);
  }
  if (n < 1 || J < 1) return Outcome::done;
  Grid grid = g;
  grid.power = kEnergyPower;
  TripleSmoother smoother;
  Vector series, values, admitted;
  Histogram hp = unit_histogram(), hm = unit_histogram();
  // The triples' measures averaged over each scale's admitted coefficients,
  // in histograms of their own: J x 2048 counts each, whatever the number
  // of triples.
  Histogram ap = unit_histogram(), am = unit_histogram();
  // The three pairs share one time smoothing, and its kernels: kept where
  // one pair's loop keeps them.
  const bool keep = keep_kernels(n, grid);
  if (!series.allocate(3 * n) || !values.allocate(2 * n) || !hp.allocate(J) ||
      !hm.allocate(J) ||
      (averaged &&
       (!ap.allocate(J) || !am.allocate(J) || !admitted.allocate(J))) ||
      !smoother.prepare(n, grid, voices, keep, true))
    return Outcome::no_memory;
  double *y = series.data(), *x = y + n, *z = x + n;
  double *pv = values.data(), *mv = pv + n;
  if (averaged) {
    for (index_t j = 0; j < J; ++j) {
      double count = 0.0;
      for (index_t t = 0; t < n; ++t) count += design.mask[j * n + t] != 0;
      admitted.data()[j] = count;
    }
  }

  // Each triple's transforms a scale at a time, as the smoothing asks for
  // them: only a few columns of each are ever held. Surrogates are finite,
  // and so is their transform.
  for (index_t k = 0; k < design.triples; ++k) {
    red_noise(design.lag1_y, 1.0, n, noise, y);
    red_noise(design.lag1_x, 1.0, n, noise, x);
    red_noise(design.lag1_z, 1.0, n, noise, z);
    for (double *v : {y, x, z}) remove_mean(v, n);
    // Both measures of a scale from one read of its products, then each
    // scale's histograms from the values.
    smoother.run(y, x, z, [&](index_t j, const Triple &s) {
      const int *admit = design.mask + j * n;
      measures(s, n, pv, mv);
      const double sp =
          count_bins([pv](index_t t) { return pv[t]; }, admit, n, hp, j);
      const double sm =
          count_bins([mv](index_t t) { return mv[t]; }, admit, n, hm, j);
      if (averaged && admitted.data()[j] > 0.0) {
        ap.add(j, sp / admitted.data()[j]);
        am.add(j, sm / admitted.data()[j]);
      }
    });
    if (!monitor.proceed(k + 1, design.triples)) return Outcome::stopped;
  }
  if (design.partial_counts) hp.add_counts(J, design.partial_counts);
  if (design.multiple_counts) hm.add_counts(J, design.multiple_counts);
  if (averaged && design.partial_average_counts)
    ap.add_counts(J, design.partial_average_counts);
  if (averaged && design.multiple_average_counts)
    am.add_counts(J, design.multiple_average_counts);
  for (index_t j = 0; j < J; ++j) {
    partial[j] = hp.quantile(j, design.level);
    multiple[j] = hm.quantile(j, design.level);
  }
  if (averaged) {
    for (index_t j = 0; j < J; ++j) {
      partial_average[j] = ap.quantile(j, design.level);
      multiple_average[j] = am.quantile(j, design.level);
    }
  }
  return Outcome::done;
}

}  // namespace talvo
