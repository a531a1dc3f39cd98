#include "coherence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "../numeric/constants.h"
#include "../numeric/fft_plan.h"
#include "../numeric/simd.h"
#include "areawise.h"
#include "phase_surrogates.h"
#include "surrogates.h"

namespace talvo {
namespace {

// The Gaussian exp(-m^2 dt^2 / (2 a^2)) is below 1e-16 of its peak beyond
// m dt = 8.6 a (exp(-8.6^2 / 2) = 9e-17); samples further out are 0.
constexpr double kGaussReach = 8.6;

// The width of the boxcar across scales: the decorrelation length in scale
// of the Morlet wavelet with omega0 = 6, 0.6 octaves (Torrence & Compo
// 1998, table 2, as used by Torrence & Webster 1999 and Grinsted et al.
// 2004 for the coherence).
constexpr double kBoxcarOctaves = 0.6;


// sum[i] = sum_k w[k] rows[k][i] over count values, the terms added in
// the order of k: the boxcar's sum over the rows of its scales, in one
// pass. Eight values at a time in two vectors of four, the rest one by one
// in the same order.
TALVO_CLONES
void weighted_sum(const double *const *rows, const double *w, index_t terms,
                  index_t count, double *sum) {
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  for (; i + 8 <= count; i += 8) {
    v4 a = {0.0, 0.0, 0.0, 0.0}, b = a;
    for (index_t k = 0; k < terms; ++k) {
      const double *r = rows[k] + i;
      v4 lo, hi;
      load4(lo, r);
      load4(hi, r + 4);
      a += w[k] * lo;
      b += w[k] * hi;
    }
    store4(sum + i, a);
    store4(sum + i + 4, b);
  }
#endif
  for (; i < count; ++i) {
    double acc = 0.0;
    for (index_t k = 0; k < terms; ++k) acc += w[k] * rows[k][i];
    sum[i] = acc;
  }
}

// z *= k over count values: the product with a real kernel spectrum.
TALVO_CLONES
void filter(const double *k, ComplexView<> z, index_t count) {
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  // In lanes of four: R's -O2 leaves the plain loop scalar (its arrays
  // might overlap), and each value's product is the same either way.
  for (; i + 4 <= count; i += 4) {
    v4 w, re, im;
    load4(w, k + i);
    load4(re, z.re + i);
    load4(im, z.im + i);
    store4(z.re + i, re * w);
    store4(z.im + i, im * w);
  }
#endif
  for (; i < count; ++i) {
    z.re[i] *= k[i];
    z.im[i] *= k[i];
  }
}

// The products of one scale from contiguous columns, n values: W_x W_y* /
// a into (cre, cim), |W_x|^2 / a and |W_y|^2 / a into (p, q), each value
// formed as TimeSmoother's fill_products() forms it, four at a time.
TALVO_CLONES
void products_into(const double *xr, const double *xi, const double *yr,
                   const double *yi, double inv, index_t n, double *cre,
                   double *cim, double *p, double *q) {
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  for (; t + 4 <= n; t += 4) {
    v4 a, b, u, v;
    load4(a, xr + t);
    load4(b, xi + t);
    load4(u, yr + t);
    load4(v, yi + t);
    store4(cre + t, (a * u + b * v) * inv);
    store4(cim + t, (b * u - a * v) * inv);
    store4(p + t, (a * a + b * b) * inv);
    store4(q + t, (u * u + v * v) * inv);
  }
#endif
  for (; t < n; ++t) {
    const double a = xr[t], b = xi[t], u = yr[t], v = yi[t];
    cre[t] = (a * u + b * v) * inv;
    cim[t] = (b * u - a * v) * inv;
    p[t] = (a * a + b * b) * inv;
    q[t] = (u * u + v * v) * inv;
  }
}

// One step of the boxcar's running sum over count values: inner += add -
// drop, then sum = w_in inner + w_end (a + b), in one pass (a null row is
// left out of its sum: a scale beyond the grid's ends).
TALVO_CLONES
void boxcar_step(double *inner, const double *add, const double *drop,
                 double w_in, const double *a, const double *b, double w_end,
                 index_t count, double *sum) {
  static const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
  const index_t sa = add ? 1 : 0, sd = drop ? 1 : 0, s1 = a ? 1 : 0,
                s2 = b ? 1 : 0;
  // A missing row reads zeros (x + 0 and x - 0 are x); the sums it leaves
  // out are those of the scales the grid does not have.
  const double *pa = add ? add : zeros, *pd = drop ? drop : zeros;
  const double *p1 = a ? a : zeros, *p2 = b ? b : zeros;
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  for (; i + 4 <= count; i += 4) {
    v4 in, ad, dr, e1, e2;
    load4(in, inner + i);
    load4(ad, pa + sa * i);
    load4(dr, pd + sd * i);
    load4(e1, p1 + s1 * i);
    load4(e2, p2 + s2 * i);
    in = in + ad;
    in = in - dr;
    store4(inner + i, in);
    store4(sum + i, w_in * in + w_end * (e1 + e2));
  }
#endif
  for (; i < count; ++i) {
    double in = inner[i] + pa[sa * i];
    in = in - pd[sd * i];
    inner[i] = in;
    sum[i] = w_in * in + w_end * (p1[s1 * i] + p2[s2 * i]);
  }
}

// inner += add over count values: the running sum's first rows.
void accumulate(double *inner, const double *add, index_t count) {
  for (index_t i = 0; i < count; ++i) inner[i] += add[i];
}

// Samples of the Gaussian kept on each side: at most n - 1, since no two
// samples of a series of n lie further apart.
index_t gaussian_reach(double width, double dt, index_t n) {
  const double r = kGaussReach * width / dt;
  if (!(r < static_cast<double>(n - 1))) return n - 1;
  return std::max<index_t>(0, static_cast<index_t>(std::ceil(r)));
}

// The sum of exp(-m^2 dt^2 / (2 a^2)) over all integers m, which makes the
// Gaussian of every scale a weighting of unit sum, whether or not the
// series is long enough to hold all of it: the boxcar then weighs each
// scale by its 1 / a alone. Summed where that takes few terms; beyond, by
// Poisson's formula a sqrt(2 pi) / dt (1 + 2 exp(-2 pi^2 a^2 / dt^2) +
// ...), whose correction is below 1e-300 there.
double gaussian_sum(double a, double dt) {
  const double reach = kGaussReach * a / dt;
  if (!(reach <= 4096.0)) return a * std::sqrt(kTwoPi) / dt;
  double sum = 1.0;
  for (index_t m = 1; m <= static_cast<index_t>(std::ceil(reach)); ++m) {
    const double u = static_cast<double>(m) * dt / a;
    sum += 2.0 * std::exp(-(u * u) / 2.0);
  }
  return sum;
}

// The weights of the boxcar of half-width h scales, for the scales
// k = -half ... half about its centre: scale k covers [k - 1/2, k + 1/2]
// and weighs the share of it inside [-h, h], so the two end scales get
// fractional weights; the weights sum to 1.
class Boxcar {
 public:
  bool make(double voices, index_t count) {
    const double h = kBoxcarOctaves * voices / 2.0;
    half_ = std::min<index_t>(count - 1,
                              static_cast<index_t>(std::ceil(h + 0.5)) - 1);
    half_ = std::max<index_t>(half_, 0);
    if (!w_.allocate(2 * half_ + 1)) return false;
    double sum = 0.0;
    for (index_t k = -half_; k <= half_; ++k) {
      const double kk = static_cast<double>(k);
      const double share = std::min(kk + 0.5, h) - std::max(kk - 0.5, -h);
      w_.data()[k + half_] = std::clamp(share, 0.0, 1.0);
      sum += w_.data()[k + half_];
    }
    for (index_t i = 0; i <= 2 * half_; ++i) w_.data()[i] /= sum;
    return true;
  }
  index_t half() const { return half_; }
  double weight(index_t k) const { return w_.data()[k + half_]; }

 private:
  index_t half_ = 0;
  Vector w_;
};

// The columns of one scale of the two transforms, where the smoothing
// reads them.
struct ColumnPair {
  ComplexView<const double> x, y;
};

// The columns of two transforms that lie whole in memory.
struct MatrixColumns {
  ComplexView<const double> wx, wy;
  ColumnPair operator()(index_t k) const {
    return ColumnPair{wx.column_of(k), wy.column_of(k)};
  }
};

// The columns of a pair's transforms from a source that makes them.
struct SourceColumns {
  PairColumnSource *source;
  ColumnPair operator()(index_t k) const {
    ColumnPair c;
    source->columns(k, &c.x, &c.y);
    return c;
  }
};

// The columns of the transforms of two series, made a scale at a time
// into one column of scratch each as the smoothing asks for them: the
// n x J transforms never exist. finite() says whether every value made so
// far was.
class SeriesColumns {
 public:
  bool allocate(index_t n, const Grid &g) {
    n_ = n;
    return x_.allocate(n, g) && y_.allocate(n, g) &&
           store_.allocate(4 * (n + kSplitSkew));
  }
  // The spectra of the series x and y of n values, for the scales that
  // follow.
  void prepare(const double *x, const double *y) {
    x_.prepare(x);
    y_.prepare(y);
    finite_ = true;
  }
  ColumnPair operator()(index_t k) {
    const ComplexView<> cx = view(0), cy = view(1);
    finite_ &= x_.column(k, cx);
    finite_ &= y_.column(k, cy);
    return ColumnPair{{cx.re, cx.im}, {cy.re, cy.im}};
  }
  bool finite() const { return finite_; }

 private:
  ComplexView<> view(index_t i) const {
    double *base = store_.data() + 2 * i * (n_ + kSplitSkew);
    return ComplexView<>{base, base + n_ + kSplitSkew};
  }
  index_t n_ = 0;
  bool finite_ = true;
  ScaleTransform x_, y_;
  Vector store_;
};

// The smoothing in time. A series of n values is zero-padded to a length
// L >= n + reach, so that the circular convolution of the FFT is the
// linear one: no sample reaches another across the end. L is one of two
// powers of two, padded_length(n) or twice it. The kernel's spectrum is
// that of its samples (real, since they are even), normalised to the unit
// sum of the whole Gaussian (see gaussian_sum()) and with the 1 / L of the
// inverse FFT in it, in the plan's spectrum order; it is made per scale when
// needed or, for the loop over surrogates, once for all scales.
class TimeSmoother {
 public:
  bool prepare(index_t n, const Grid &g, bool keep) {
    n_ = n;
    count_ = g.count;
    keep_ = keep;
    short_len_ = padded_length(n);
    long_len_ =
        padded_length(2 * n - 1) > short_len_ ? 2 * short_len_ : short_len_;
    if (!widths_.allocate(count_) || !short_.prepare(short_len_) ||
        (long_len_ > short_len_ && !long_.prepare(long_len_)))
      return false;
    bool needs_long = false;
    for (index_t j = 0; j < count_; ++j) {
      widths_.data()[j] = g.wavelet.dilation_samples(g.scales[j], g.dt);
      needs_long |= length(j) > short_len_;
    }
    if (!needs_long) long_len_ = short_len_;
    const index_t stride = 2 * (long_len_ + kSplitSkew);
    const index_t kernels = keep ? count_ * long_len_ : long_len_;
    if (!store_.allocate(3 * stride + kernels)) return false;
    double *base = store_.data();
    for (int i = 0; i < 3; ++i) {
      double *b = base + i * stride;
      buf_[i] = ComplexView<>{b, b + long_len_ + kSplitSkew};
    }
    kernels_ = base + 3 * stride;
    if (keep)
      for (index_t j = 0; j < count_; ++j)
        kernel_spectrum(j, kernels_ + j * long_len_);
    return true;
  }

  // The products of scale j from its columns cx and cy of the two
  // transforms, smoothed in time, straight into rows[0] and rows[1] (the
  // cross product's real and imaginary part) and, with autos, rows[2] and
  // rows[3] (the two powers), n values each: the backward transform's last
  // stage writes them there, with no copy. (A direct sum in time, 2 reach
  // + 1 taps, was measured against the two FFTs: slower from the shortest
  // reach on, 17 samples, whose FFTs of 1024 points take 1 us each here.)
  void smooth(index_t j, ComplexView<const double> cx,
              ComplexView<const double> cy, double *const *rows, bool autos) {
    const double inv = 1.0 / width(j);
    const index_t L = length(j);
    FftPlan &plan = plan_for(L);
    const double *kernel = kernels_;
    if (keep_) {
      kernel += j * long_len_;
    } else {
      kernel_spectrum(j, kernels_);
    }
    ComplexView<> &c = buf_[0], &pq = buf_[1], &spare = buf_[2];
    if (cx.step == 1 && cy.step == 1) {
      products_into(cx.re, cx.im, cy.re, cy.im, inv, n_, c.re, c.im, pq.re,
                    pq.im);
    } else {
      fill_products(j, cx, cy, c, pq);
    }
    for (int part = 0; part < (autos ? 2 : 1); ++part) {
      const ComplexView<> &z = part == 0 ? c : pq;
      std::fill(z.re + n_, z.re + L, 0.0);
      std::fill(z.im + n_, z.im + L, 0.0);
      plan.forward(z, spare);
      filter(kernel, z, L);
      plan.backward(z, spare, ComplexView<>{rows[2 * part], rows[2 * part + 1]},
                    n_);
    }
  }

  double width(index_t j) const { return widths_.data()[j]; }

 private:
  index_t length(index_t j) const {
    const index_t need = n_ + gaussian_reach(width(j), dt_, n_);
    return need > short_len_ ? long_len_ : short_len_;
  }
  FftPlan &plan_for(index_t L) { return L > short_len_ ? long_ : short_; }

  void fill_products(index_t j, ComplexView<const double> cx,
                     ComplexView<const double> cy, ComplexView<> c,
                     ComplexView<> pq) {
    const double inv = 1.0 / width(j);
    for (index_t t = 0; t < n_; ++t) {
      const double a = cx.re[t * cx.step], b = cx.im[t * cx.step];
      const double u = cy.re[t * cy.step], v = cy.im[t * cy.step];
      c.re[t] = (a * u + b * v) * inv;
      c.im[t] = (b * u - a * v) * inv;
      pq.re[t] = (a * a + b * b) * inv;
      pq.im[t] = (u * u + v * v) * inv;
    }
  }

  // The spectrum of the sampled Gaussian of scale j into k[0 ... L-1].
  void kernel_spectrum(index_t j, double *k) {
    const index_t L = length(j);
    const index_t reach = gaussian_reach(width(j), dt_, n_);
    const double a = width(j);
    ComplexView<> z = buf_[0], spare = buf_[2];
    std::fill(z.re, z.re + L, 0.0);
    std::fill(z.im, z.im + L, 0.0);
    z.re[0] = 1.0;
    for (index_t m = 1; m <= reach; ++m) {
      const double u = static_cast<double>(m) * dt_ / a;
      z.re[m] = z.re[L - m] = std::exp(-(u * u) / 2.0);
    }
    plan_for(L).forward(z, spare);
    const double factor = 1.0 / (gaussian_sum(a, dt_) * static_cast<double>(L));
    for (index_t i = 0; i < L; ++i) k[i] = z.re[i] * factor;
  }

  index_t n_ = 0, count_ = 0, short_len_ = 0, long_len_ = 0;
  // Time in samples: the coherence is a ratio in which the weights 1 / a
  // of numerator and denominator cancel, so it does not depend on the unit
  // of time, and in samples neither a nor a^2 can over- or underflow for a
  // unit far from the sampling interval.
  const double dt_ = 1.0;
  bool keep_ = false;
  Vector widths_;
  FftPlan short_, long_;
  Vector store_;
  ComplexView<> buf_[3] = {};
  double *kernels_ = nullptr;
};

// Both smoothings. The time-smoothed rows of the 2 half + 1 scales a
// boxcar spans are kept in a ring, scale j in slot j mod slots; each scale
// is smoothed in time once.
class PairSmoother {
 public:
  // Without autos only the cross product is smoothed: Smoothed's p and q
  // are then null.
  // With share, the time smoothing of that smoother (prepared on the same
  // n, grid and keep), which the two then use in turn.
  bool prepare(index_t n, const Grid &g, double voices, bool keep,
               bool autos = true, bool fast = false,
               PairSmoother *share = nullptr) {
    n_ = n;
    count_ = g.count;
    parts_ = autos ? 4 : 2;
    fast_ = fast;
    time_ = share != nullptr ? share->time_ : &own_;
    if (!box_.make(voices, count_) ||
        (share == nullptr && !own_.prepare(n, g, keep)))
      return false;
    slots_ = std::min(count_, 2 * box_.half() + 1);
    terms_.reset(new (std::nothrow) const double *[slots_]);
    // fast: one more set of rows, the running sum of the boxcar's interior.
    return rows_.allocate(parts_ * n * (slots_ + (fast ? 2 : 1))) &&
           weights_.allocate(slots_) && terms_ != nullptr;
  }

  // sink(j, Smoothed) for every scale j in order, the columns of scale k
  // from columns(k) (a ColumnPair), asked for once each and in order.
  template <class Columns, class Sink>
  void run(Columns &&columns, Sink &&sink) {
    for (index_t j = 0; j < count_; ++j) sink(j, at(j, columns));
  }

  index_t reach() const { return box_.half(); }

  // Scale j's smoothed quantities, for j = 0, 1, ... in order; they stay
  // until the next call.
  template <class Columns>
  Smoothed at(index_t j, Columns &&columns) {
    if (fast_) return at_fast(j, columns);
    if (j == 0) next_ = 0;
    double *sum = row(slots_, 0);
    const index_t lo = std::max<index_t>(0, j - box_.half());
    const index_t hi = std::min(count_ - 1, j + box_.half());
    for (; next_ <= hi; ++next_) smooth_row(next_, columns(next_));
    double *w = weights_.data();
    const double **terms = terms_.get();
    for (index_t k = lo; k <= hi; ++k) {
      w[k - lo] = box_.weight(k - j);
      terms[k - lo] = row(k % slots_, 0);
    }
    weighted_sum(terms, w, hi - lo + 1, parts_ * n_, sum);
    if (parts_ == 2) return Smoothed{sum, sum + n_, nullptr, nullptr};
    return Smoothed{sum, sum + n_, sum + 2 * n_, sum + 3 * n_};
  }

 private:
  // The loops' recursion on the scale axis. The boxcar's interior weights
  // are all one share, its two ends another (see Boxcar), so its sum at
  // scale j is w_in T_j + w_end (R_{j-h} + R_{j+h}), T_j the plain sum of
  // the rows of the scales j-h+1 ... j+h-1 (those of the grid), and T_j =
  // T_{j-1} + R_{j+h-1} - R_{j-h}: four rows read a scale, whatever the
  // boxcar's width, where the weighted sum reads all 2h+1. The running
  // sum's rounding stays within a few units of the last place of the
  // largest rows it has held, well inside what moves a histogram's bin.
  // Each scale's time smoothing goes straight into its slot of the ring.
  template <class Columns>
  Smoothed at_fast(index_t j, Columns &&columns) {
    if (j == 0) next_ = 0;
    const index_t h = box_.half(), count = parts_ * n_;
    double *sum = row(slots_, 0), *inner = row(slots_ + 1, 0);
    for (; next_ <= std::min(count_ - 1, j + h); ++next_)
      smooth_row(next_, columns(next_));
    auto ring = [&](index_t k) -> const double * {
      return k >= 0 && k < count_ ? row(k % slots_, 0) : nullptr;
    };
    if (h == 0) {
      std::copy(ring(j), ring(j) + count, sum);
    } else {
      if (j == 0) {
        std::fill(inner, inner + count, 0.0);
        for (index_t k = 0; k < std::min(h - 1, count_); ++k)
          accumulate(inner, ring(k), count);
      }
      boxcar_step(inner, ring(j + h - 1), ring(j - h), box_.weight(0),
                  ring(j - h), ring(j + h), box_.weight(h), count, sum);
    }
    if (parts_ == 2) return Smoothed{sum, sum + n_, nullptr, nullptr};
    return Smoothed{sum, sum + n_, sum + 2 * n_, sum + 3 * n_};
  }

  // A slot's parts_ rows lie end to end, so that one weighted sum runs
  // over all of them at once.
  double *row(index_t slot, index_t part) const {
    return rows_.data() + (parts_ * slot + part) * n_;
  }
  // Scale j's rows smoothed in time into slot j mod slots, over those of
  // the scale slots before it, which no boxcar still to come spans.
  void smooth_row(index_t j, const ColumnPair &c) {
    double *rows[4];
    for (index_t i = 0; i < parts_; ++i) rows[i] = row(j % slots_, i);
    time_->smooth(j, c.x, c.y, rows, parts_ == 4);
  }

  index_t n_ = 0, count_ = 0, slots_ = 1;
  index_t parts_ = 4;  // rows smoothed per scale: 4, or 2 for the cross only
  index_t next_ = 0;   // the next scale to smooth in time
  bool fast_ = false;  // the loops' smoothing (see at_fast())
  Boxcar box_;
  TimeSmoother own_;
  TimeSmoother *time_ = &own_;  // own_, or a shared one
  Vector rows_;     // the ring, and the parts_ rows of the sum
  Vector weights_;  // the boxcar's weights of one sum
  std::unique_ptr<const double *[]> terms_;  // the rows of one sum
};

// R^2 from the smoothed quantities. By Cauchy-Schwarz |S(c)|^2 <= S(p) S(q)
// exactly; rounding may step over 1, and where the smoothed power is 0 to
// rounding (a column that vanishes) there is no coherence to speak of.
inline double squared_coherence(const Smoothed &s, index_t t) {
  const double num = s.cre[t] * s.cre[t] + s.cim[t] * s.cim[t];
  const double den = s.p[t] * s.q[t];
  return den > 0.0 ? std::min(1.0, num / den) : 0.0;
}

// squared_coherence() of t = 0 ... n-1 into rsq, the same values, four at
// a time.
TALVO_CLONES
void squared_coherences(const Smoothed &s, index_t n, double *rsq) {
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  const v4 zero = {0.0, 0.0, 0.0, 0.0}, one = {1.0, 1.0, 1.0, 1.0};
  for (; t + 4 <= n; t += 4) {
    v4 cr, ci, p, q;
    load4(cr, s.cre + t);
    load4(ci, s.cim + t);
    load4(p, s.p + t);
    load4(q, s.q + t);
    const v4 num = cr * cr + ci * ci, den = p * q;
    // den > 0 ? min(1, num / den) : 0, lane by lane; the lanes where den
    // is not positive divide by one instead.
    const v4 ratio = num / (den > zero ? den : one);
    const v4 r = ratio < one ? ratio : one;
    store4(rsq + t, den > zero ? r : zero);
  }
#endif
  for (; t < n; ++t) rsq[t] = squared_coherence(s, t);
}

// One scale's R^2 and phase.
void write_coherence(const Smoothed &s, index_t n, double *rsq, double *phase) {
  for (index_t t = 0; t < n; ++t) {
    rsq[t] = squared_coherence(s, t);
    phase[t] = std::atan2(s.cim[t], s.cre[t]);
  }
}

// Whether the loop over surrogates keeps the time kernels' spectra of all
// scales, one FFT per scale the fewer for every pair: while they take at
// most kKeptKernels bytes. Beyond, each is made again when its scale is
// reached, so that a long series' loop holds no more than a scale's worth
// of kernel (at 2^16 points on 97 scales the kept spectra would be 100 MB,
// two thirds of the coherence's result).
constexpr double kKeptKernels = 32.0 * 1024 * 1024;

}  // namespace

bool keep_kernels(index_t n, const Grid &g, index_t pairs) {
  const double longest = 2.0 * static_cast<double>(padded_length(n));
  return static_cast<double>(pairs) * longest * static_cast<double>(g.count) *
             sizeof(double) <=
         kKeptKernels;
}

void remove_mean(double *x, index_t n) {
  double mean = 0.0;
  for (index_t t = 0; t < n; ++t) mean += x[t];
  mean /= static_cast<double>(n);
  for (index_t t = 0; t < n; ++t) x[t] -= mean;
}

// The smoother lives in the storage of PairSmoothing, so that making one
// takes no allocation of its own besides the smoother's arrays.
static_assert(sizeof(PairSmoother) <= PairSmoothing::kStorage &&
                  alignof(PairSmoother) <= alignof(std::max_align_t),
              "PairSmoothing's storage must hold a PairSmoother");

PairSmoothing::PairSmoothing() { new (storage_) PairSmoother; }

PairSmoothing::~PairSmoothing() {
  std::launder(reinterpret_cast<PairSmoother *>(storage_))->~PairSmoother();
}

bool PairSmoothing::prepare(index_t n, const Grid &g, double voices, bool keep,
                            bool autos, bool fast, PairSmoothing *share) {
  PairSmoother *with =
      share != nullptr
          ? std::launder(reinterpret_cast<PairSmoother *>(share->storage_))
          : nullptr;
  return std::launder(reinterpret_cast<PairSmoother *>(storage_))
      ->prepare(n, g, voices, keep, autos, fast, with);
}

Smoothed PairSmoothing::at(index_t j, ComplexView<const double> wx,
                           ComplexView<const double> wy) {
  return std::launder(reinterpret_cast<PairSmoother *>(storage_))
      ->at(j, MatrixColumns{wx, wy});
}

Smoothed PairSmoothing::at(index_t j, PairColumnSource &columns) {
  return std::launder(reinterpret_cast<PairSmoother *>(storage_))
      ->at(j, SourceColumns{&columns});
}

index_t PairSmoothing::reach() const {
  return std::launder(reinterpret_cast<const PairSmoother *>(storage_))
      ->reach();
}

bool wavelet_coherence(ComplexView<const double> wx,
                       ComplexView<const double> wy, index_t n, const Grid &g,
                       double voices, CoherenceOut out) {
  if (n < 1 || g.count < 1) return true;
  PairSmoother smoother;
  if (!smoother.prepare(n, g, voices, false)) {
    fill_nan(out.rsq, n * g.count);
    fill_nan(out.phase, n * g.count);
    return false;
  }
  smoother.run(MatrixColumns{wx, wy}, [&](index_t j, const Smoothed &s) {
    write_coherence(s, n, out.rsq + j * n, out.phase + j * n);
  });
  return true;
}

Outcome series_coherence(const double *x, const double *y, index_t n,
                         const Grid &g, double voices, const double *threshold,
                         CoherenceOut out, int *mask) {
  if (n < 1 || g.count < 1) return Outcome::done;
  PairSmoother smoother;
  SeriesColumns columns;
  if (!columns.allocate(n, g) || !smoother.prepare(n, g, voices, false)) {
    fill_nan(out.rsq, n * g.count);
    fill_nan(out.phase, n * g.count);
    std::fill(mask, mask + n * g.count, 0);
    return Outcome::no_memory;
  }
  columns.prepare(x, y);
  smoother.run(columns, [&](index_t j, const Smoothed &s) {
    double *rsq = out.rsq + j * n;
    write_coherence(s, n, rsq, out.phase + j * n);
    int *m = mask + j * n;
    for (index_t t = 0; t < n; ++t) m[t] = rsq[t] > threshold[j];
  });
  return columns.finite() ? Outcome::done : Outcome::overflow;
}

Outcome series_cross_wavelet(const double *x, const double *y, index_t n,
                             const Grid &g, const double *threshold,
                             CrossOut out) {
  const index_t J = g.count;
  if (n < 1 || J < 1) return Outcome::done;
  SeriesColumns columns;
  if (!columns.allocate(n, g)) {
    fill_nan(out.cross, 2 * n * J);
    fill_nan(out.power, n * J);
    fill_nan(out.phase, n * J);
    std::fill(out.mask, out.mask + n * J, 0);
    return Outcome::no_memory;
  }
  columns.prepare(x, y);
  bool finite = true;
  for (index_t j = 0; j < J; ++j) {
    const ColumnPair c = columns(j);
    double *cross = out.cross + 2 * j * n, *power = out.power + j * n;
    double *phase = out.phase + j * n;
    int *mask = out.mask + j * n;
    const double level = threshold[j];
    for (index_t t = 0; t < n; ++t) {
      // W_x W_y*, then its modulus and argument as R's Mod() and Arg()
      // form them (hypot and atan2).
      const double a = c.x.re[t], b = c.x.im[t];
      const double u = c.y.re[t], v = c.y.im[t];
      const double re = a * u + b * v, im = b * u - a * v;
      cross[2 * t] = re;
      cross[2 * t + 1] = im;
      power[t] = std::hypot(re, im);
      phase[t] = std::atan2(im, re);
      mask[t] = power[t] > level;
      finite &= std::isfinite(power[t]);
    }
  }
  return columns.finite() && finite ? Outcome::done : Outcome::overflow;
}

Outcome coherence_thresholds(index_t n, const Grid &g, double voices,
                             const SurrogateDesign &design, NormalSource &noise,
                             LoopMonitor &monitor, double *threshold,
                             double *average_threshold) {
  const index_t J = g.count;
  fill_nan(threshold, J);
  if (average_threshold) fill_nan(average_threshold, J);
  if (n < 1 || J < 1) return Outcome::done;
  // The transforms in the energy normalisation, which the coherence's 1 / a
  // weights assume.
  Grid grid = g;
  grid.power = kEnergyPower;
  PairSmoother smoother;
  SeriesColumns columns;
  Vector series, admitted, rsq;
  // The pairs' R^2 averaged over each scale's admitted coefficients, in a
  // histogram of their own: J x 2048 counts, whatever the number of pairs.
  Histogram h = unit_histogram(), averages = unit_histogram();
  PhaseRandomiser fourier_x, fourier_y;
  const bool fourier = design.series_x != nullptr && design.series_y != nullptr;
  if (!series.allocate(2 * n) || !rsq.allocate(n) || !h.allocate(J) ||
      (average_threshold && (!averages.allocate(J) || !admitted.allocate(J))) ||
      !columns.allocate(n, grid) ||
      !smoother.prepare(n, grid, voices, keep_kernels(n, grid), true, true) ||
      (fourier && !(fourier_x.prepare(design.series_x, n) &&
                    fourier_y.prepare(design.series_y, n))))
    return Outcome::no_memory;
  double *x = series.data(), *y = x + n;

  if (average_threshold) {
    for (index_t j = 0; j < J; ++j) {
      double count = 0.0;
      for (index_t t = 0; t < n; ++t) count += design.mask[j * n + t] != 0;
      admitted.data()[j] = count;
    }
  }

  // Each pair's transforms a scale at a time, as the smoothing asks for
  // them: only a column of each is ever held. Surrogates are finite, and
  // so is their transform.
  for (index_t pair = 0; pair < design.pairs; ++pair) {
    if (fourier) {
      fourier_x.draw(noise, x);
      fourier_y.draw(noise, y);
    } else {
      red_noise(design.lag1_x, 1.0, n, noise, x);
      red_noise(design.lag1_y, 1.0, n, noise, y);
    }
    remove_mean(x, n);
    remove_mean(y, n);
    columns.prepare(x, y);
    const AreaPass *area = design.area;
    smoother.run(columns, [&](index_t j, const Smoothed &s) {
      const double *r = rsq.data();
      squared_coherences(s, n, rsq.data());
      const double sum = count_bins([r](index_t t) { return r[t]; },
                                    design.mask + j * n, n, h, j);
      if (average_threshold && admitted.data()[j] > 0.0)
        averages.add(j, sum / admitted.data()[j]);
      if (area == nullptr) return;
      int *m = area->areas->mask() + j * n;
      for (index_t t = 0; t < n; ++t) m[t] = r[t] > area->threshold[j];
    });
    if (area != nullptr) area->areas->add(area->cell, area->first, area->last);
    if (!monitor.proceed(pair + 1, design.pairs)) return Outcome::stopped;
  }
  if (design.counts) h.add_counts(J, design.counts);
  if (design.average_counts && average_threshold)
    averages.add_counts(J, design.average_counts);
  for (index_t j = 0; j < J; ++j) threshold[j] = h.quantile(j, design.level);
  if (average_threshold) {
    for (index_t j = 0; j < J; ++j)
      average_threshold[j] = averages.quantile(j, design.level);
  }
  return Outcome::done;
}

}  // namespace talvo
