#include "coherence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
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

// sum[i] = sum_k w[k] first[k stride + i] over count values, the terms
// added in the order of k: the boxcar's sum over rows that lie stride
// apart, in one pass. Eight values at a time in two vectors of four, the
// rest one by one in the same order.
TALVO_CLONES
void weighted_sum(const double *first, index_t stride, const double *w,
                  index_t terms, index_t count, double *sum) {
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  for (; i + 8 <= count; i += 8) {
    v4 a = {0.0, 0.0, 0.0, 0.0}, b = a;
    for (index_t k = 0; k < terms; ++k) {
      const double *r = first + k * stride + i;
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
    for (index_t k = 0; k < terms; ++k) acc += w[k] * first[k * stride + i];
    sum[i] = acc;
  }
}

// z *= k over count values: the product with a real kernel spectrum.
TALVO_CLONES
void filter(const double *k, ComplexView<> z, index_t count) {
  for (index_t i = 0; i < count; ++i) {
    z.re[i] *= k[i];
    z.im[i] *= k[i];
  }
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

// The products a scale contributes: W_x W_y* / a as a complex series and
// |W_x|^2 / a, |W_y|^2 / a as the real and imaginary part of a second one.
struct Products {
  ComplexView<> cross, autos;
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
  bool prepare(index_t n, const Grid &g, bool keep, bool autos) {
    n_ = n;
    count_ = g.count;
    keep_ = keep;
    autos_ = autos;
    short_len_ = padded_length(n);
    long_len_ =
        padded_length(2 * n - 1) > short_len_ ? 2 * short_len_ : short_len_;
    if (!widths_.allocate(count_) || !short_.prepare(short_len_) ||
        (long_len_ > short_len_ && !long_.prepare(long_len_)))
      return false;
    bool needs_long = false;
    for (index_t j = 0; j < count_; ++j) {
      widths_.data()[j] = g.scales[j] * g.omega0 / kTwoPi / g.dt;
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

  double width(index_t j) const { return widths_.data()[j]; }

  // The products of scale j from the columns of wx and wy, smoothed in
  // time: the first n values of the two series of the result (without
  // autos, only the first is smoothed).
  Products smooth(index_t j, ComplexView<const double> wx,
                  ComplexView<const double> wy) {
    const index_t L = length(j);
    FftPlan &plan = plan_for(L);
    const double *kernel = kernels_;
    if (keep_) {
      kernel += j * long_len_;
    } else {
      kernel_spectrum(j, kernels_);
    }
    ComplexView<> &c = buf_[0], &pq = buf_[1], &spare = buf_[2];
    fill_products(j, wx, wy, c, pq);
    std::fill(c.re + n_, c.re + L, 0.0);
    std::fill(c.im + n_, c.im + L, 0.0);
    std::fill(pq.re + n_, pq.re + L, 0.0);
    std::fill(pq.im + n_, pq.im + L, 0.0);
    for (const ComplexView<> &z : {c, pq}) {
      plan.forward(z, spare);
      filter(kernel, z, L);
      plan.backward(z, spare);
      if (!autos_) break;
    }
    return Products{c, pq};
  }

 private:
  index_t length(index_t j) const {
    const index_t need = n_ + gaussian_reach(width(j), dt_, n_);
    return need > short_len_ ? long_len_ : short_len_;
  }
  FftPlan &plan_for(index_t L) { return L > short_len_ ? long_ : short_; }

  void fill_products(index_t j, ComplexView<const double> wx,
                     ComplexView<const double> wy, ComplexView<> c,
                     ComplexView<> pq) {
    const double inv = 1.0 / width(j);
    const double *xr = wx.re + j * wx.column, *xi = wx.im + j * wx.column;
    const double *yr = wy.re + j * wy.column, *yi = wy.im + j * wy.column;
    for (index_t t = 0; t < n_; ++t) {
      const double a = xr[t * wx.step], b = xi[t * wx.step];
      const double u = yr[t * wy.step], v = yi[t * wy.step];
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
  bool keep_ = false, autos_ = true;
  Vector widths_;
  FftPlan short_, long_;
  Vector store_;
  ComplexView<> buf_[3] = {};
  double *kernels_ = nullptr;
};

// Both smoothings. The time-smoothed rows of the 2 half + 1 scales a
// boxcar spans are kept in a ring, scale j in slot j mod slots (and in its
// mirror); each scale is smoothed in time once.
class PairSmoother {
 public:
  // Without autos only the cross product is smoothed: Smoothed's p and q
  // are then null.
  bool prepare(index_t n, const Grid &g, double voices, bool keep,
               bool autos = true) {
    n_ = n;
    count_ = g.count;
    parts_ = autos ? 4 : 2;
    if (!box_.make(voices, count_) || !time_.prepare(n, g, keep, autos))
      return false;
    slots_ = std::min(count_, 2 * box_.half() + 1);
    return rows_.allocate(4 * n * (2 * slots_ + 1)) &&
           weights_.allocate(slots_);
  }

  // sink(j, Smoothed) for every scale j in order.
  template <class Sink>
  void run(ComplexView<const double> wx, ComplexView<const double> wy,
           Sink &&sink) {
    for (index_t j = 0; j < count_; ++j) sink(j, at(j, wx, wy));
  }

  // Scale j's smoothed quantities, for j = 0, 1, ... in order; they stay
  // until the next call.
  Smoothed at(index_t j, ComplexView<const double> wx,
              ComplexView<const double> wy) {
    if (j == 0) next_ = 0;
    double *sum = row(2 * slots_, 0);
    const index_t lo = std::max<index_t>(0, j - box_.half());
    const index_t hi = std::min(count_ - 1, j + box_.half());
    for (; next_ <= hi; ++next_) keep_row(next_, time_.smooth(next_, wx, wy));
    double *w = weights_.data();
    for (index_t k = lo; k <= hi; ++k) w[k - lo] = box_.weight(k - j);
    weighted_sum(row(lo % slots_, 0), 4 * n_, w, hi - lo + 1, parts_ * n_, sum);
    if (parts_ == 2) return Smoothed{sum, sum + n_, nullptr, nullptr};
    return Smoothed{sum, sum + n_, sum + 2 * n_, sum + 3 * n_};
  }

 private:
  double *row(index_t slot, index_t part) const {
    return rows_.data() + (4 * slot + part) * n_;
  }
  // Slot j mod slots, and its mirror slots further on, so that the rows of
  // any slots consecutive scales lie one after another.
  void keep_row(index_t j, Products p) {
    for (index_t slot : {j % slots_, j % slots_ + slots_}) {
      std::copy(p.cross.re, p.cross.re + n_, row(slot, 0));
      std::copy(p.cross.im, p.cross.im + n_, row(slot, 1));
      if (parts_ == 2) continue;
      std::copy(p.autos.re, p.autos.re + n_, row(slot, 2));
      std::copy(p.autos.im, p.autos.im + n_, row(slot, 3));
    }
  }

  index_t n_ = 0, count_ = 0, slots_ = 1;
  index_t parts_ = 4;  // rows smoothed per scale: 4, or 2 for the cross only
  index_t next_ = 0;   // the next scale to smooth in time
  Boxcar box_;
  TimeSmoother time_;
  Vector rows_;     // the ring twice over, and the four rows of the sum
  Vector weights_;  // the boxcar's weights of one sum
};

// R^2 from the smoothed quantities. By Cauchy-Schwarz |S(c)|^2 <= S(p) S(q)
// exactly; rounding may step over 1, and where the smoothed power is 0 to
// rounding (a column that vanishes) there is no coherence to speak of.
inline double squared_coherence(const Smoothed &s, index_t t) {
  const double num = s.cre[t] * s.cre[t] + s.cim[t] * s.cim[t];
  const double den = s.p[t] * s.q[t];
  return den > 0.0 ? std::min(1.0, num / den) : 0.0;
}

}  // namespace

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
                            bool autos) {
  return std::launder(reinterpret_cast<PairSmoother *>(storage_))
      ->prepare(n, g, voices, keep, autos);
}

Smoothed PairSmoothing::at(index_t j, ComplexView<const double> wx,
                           ComplexView<const double> wy) {
  return std::launder(reinterpret_cast<PairSmoother *>(storage_))
      ->at(j, wx, wy);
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
  smoother.run(wx, wy, [&](index_t j, const Smoothed &s) {
    double *rsq = out.rsq + j * n, *phase = out.phase + j * n;
    for (index_t t = 0; t < n; ++t) {
      rsq[t] = squared_coherence(s, t);
      phase[t] = std::atan2(s.cim[t], s.cre[t]);
    }
  });
  return true;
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
  Vector series, coef, admitted;
  // The pairs' R^2 averaged over each scale's admitted coefficients, in a
  // histogram of their own: J x 2048 counts, whatever the number of pairs.
  Histogram h = unit_histogram(), averages = unit_histogram();
  PhaseRandomiser fourier_x, fourier_y;
  const bool fourier = design.series_x != nullptr && design.series_y != nullptr;
  const index_t size = n * J;
  if (!series.allocate(2 * n) || !coef.allocate(4 * size) || !h.allocate(J) ||
      (average_threshold && (!averages.allocate(J) || !admitted.allocate(J))) ||
      !smoother.prepare(n, grid, voices, true) ||
      (fourier && !(fourier_x.prepare(design.series_x, n) &&
                    fourier_y.prepare(design.series_y, n))))
    return Outcome::no_memory;
  double *x = series.data(), *y = x + n;
  double *w = coef.data();
  // Each transform as R holds a complex matrix, column by column: the
  // engine writes every scale's series in one piece (no block transposes)
  // and the smoothing reads it in order. Surrogates are finite, and so is
  // their transform.
  bool finite = true;
  const ComplexColumns wx{w, n, &finite}, wy{w + 2 * size, n, &finite};

  if (average_threshold) {
    for (index_t j = 0; j < J; ++j) {
      double count = 0.0;
      for (index_t t = 0; t < n; ++t) count += design.mask[j * n + t] != 0;
      admitted.data()[j] = count;
    }
  }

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
    if (!forward_engine(x, n, grid, wx) || !forward_engine(y, n, grid, wy))
      return Outcome::no_memory;
    const AreaPass *area = design.area;
    smoother.run(interleaved_columns<const double>(wx.z, n),
                 interleaved_columns<const double>(wy.z, n),
                 [&](index_t j, const Smoothed &s) {
                   const double sum = count_bins(
                       [&s](index_t t) { return squared_coherence(s, t); },
                       design.mask + j * n, n, h, j);
                   if (average_threshold && admitted.data()[j] > 0.0)
                     averages.add(j, sum / admitted.data()[j]);
                   if (area == nullptr) return;
                   int *m = area->areas->mask() + j * n;
                   for (index_t t = 0; t < n; ++t)
                     m[t] = squared_coherence(s, t) > area->threshold[j];
                 });
    if (area != nullptr) area->areas->add(area->cell, area->first, area->last);
    if (!monitor.proceed(pair + 1, design.pairs)) return Outcome::stopped;
  }
  for (index_t j = 0; j < J; ++j) threshold[j] = h.quantile(j, design.level);
  if (average_threshold) {
    for (index_t j = 0; j < J; ++j)
      average_threshold[j] = averages.quantile(j, design.level);
  }
  return Outcome::done;
}

}  // namespace talvo
