#include "fft_plan.h"

#include <cmath>
#include <utility>

#include "simd.h"

namespace talvo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Twiddle factors for one radix-4 stage, w1, w2, w3 as re/im pairs.
struct Twiddles {
  const double *w1r, *w1i, *w2r, *w2i, *w3r, *w3i;
};

// Radix-4 decimation-in-frequency butterfly on lanes of type T (a double,
// or four of them). With a, b, c, d the values p, p + L/4, p + L/2,
// p + 3L/4 of a length-L transform and w = exp(-2 pi i / L):
//   y0 = (a + c) + (b + d)          y2 = w^2p ((a + c) - (b + d))
//   y1 = w^p ((a - c) - i (b - d))  y3 = w^3p ((a - c) + i (b - d)).
template <class T, class W>
TALVO_INLINE void butterfly4(T ar, T ai, T br, T bi, T cr, T ci, T dr, T di,
                             W w1r, W w1i, W w2r, W w2i, W w3r, W w3i,
                             T *yr, T *yi) {
  const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
  const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
  yr[0] = apcr + bpdr;
  yi[0] = apci + bpdi;
  const T t1r = amcr + bmdi, t1i = amci - bmdr;
  yr[1] = w1r * t1r - w1i * t1i;
  yi[1] = w1r * t1i + w1i * t1r;
  const T t2r = apcr - bpdr, t2i = apci - bpdi;
  yr[2] = w2r * t2r - w2i * t2i;
  yi[2] = w2r * t2i + w2i * t2r;
  const T t3r = amcr - bmdi, t3i = amci + bmdr;
  yr[3] = w3r * t3r - w3i * t3i;
  yi[3] = w3r * t3i + w3i * t3r;
}

// One radix-4 stage: s interleaved transforms of length L (L s = n) in x,
// written to y so that the next stage sees 4 s transforms of length L/4:
// value q + s (p + m L/4) of x goes, as output r, to q + s (4p + r) of y.
// The twiddle w^(r p) of length L is w_r[p s] of the length-n table.
TALVO_INLINE void radix4_scalar(Split x, Split y, index_t n, index_t s,
                                const Twiddles &w) {
  const index_t quarter = n / 4, groups = n / (4 * s);
  for (index_t p = 0; p < groups; ++p) {
    const index_t k = p * s;
    for (index_t q = 0; q < s; ++q) {
      const index_t i = q + k;
      double yr[4], yi[4];
      butterfly4(x.re[i], x.im[i], x.re[i + quarter], x.im[i + quarter],
                 x.re[i + 2 * quarter], x.im[i + 2 * quarter],
                 x.re[i + 3 * quarter], x.im[i + 3 * quarter], w.w1r[k],
                 w.w1i[k], w.w2r[k], w.w2i[k], w.w3r[k], w.w3i[k], yr, yi);
      for (int r = 0; r < 4; ++r) {
        y.re[q + s * (4 * p + r)] = yr[r];
        y.im[q + s * (4 * p + r)] = yi[r];
      }
    }
  }
}

#ifdef TALVO_HAVE_V4
// The same stage for s >= 4: four consecutive q at a time, twiddles
// broadcast.
TALVO_INLINE void radix4_wide(Split x, Split y, index_t n, index_t s,
                              const Twiddles &w) {
  const index_t quarter = n / 4, groups = n / (4 * s);
  for (index_t p = 0; p < groups; ++p) {
    const index_t k = p * s;
    const double w1r = w.w1r[k], w1i = w.w1i[k], w2r = w.w2r[k],
                 w2i = w.w2i[k], w3r = w.w3r[k], w3i = w.w3i[k];
    double *yr = y.re + 4 * k, *yi = y.im + 4 * k;
    for (index_t q = 0; q < s; q += 4) {
      const index_t i = q + k;
      v4 outr[4], outi[4];
      butterfly4(load4(x.re + i), load4(x.im + i), load4(x.re + i + quarter),
                 load4(x.im + i + quarter), load4(x.re + i + 2 * quarter),
                 load4(x.im + i + 2 * quarter), load4(x.re + i + 3 * quarter),
                 load4(x.im + i + 3 * quarter), w1r, w1i, w2r, w2i, w3r, w3i,
                 outr, outi);
      for (int r = 0; r < 4; ++r) {
        store4(yr + q + s * r, outr[r]);
        store4(yi + q + s * r, outi[r]);
      }
    }
  }
}

// The first stage, s = 1: four consecutive p at a time with their own
// twiddles; the four outputs of each p are neighbours in y, so the 4 x 4
// block of results is transposed before it is stored.
TALVO_INLINE void radix4_first(Split x, Split y, index_t n, const Twiddles &w) {
  const index_t quarter = n / 4;
  for (index_t p = 0; p < quarter; p += 4) {
    v4 outr[4], outi[4];
    butterfly4(load4(x.re + p), load4(x.im + p), load4(x.re + p + quarter),
               load4(x.im + p + quarter), load4(x.re + p + 2 * quarter),
               load4(x.im + p + 2 * quarter), load4(x.re + p + 3 * quarter),
               load4(x.im + p + 3 * quarter), load4(w.w1r + p),
               load4(w.w1i + p), load4(w.w2r + p), load4(w.w2i + p),
               load4(w.w3r + p), load4(w.w3i + p), outr, outi);
    transpose4(outr[0], outr[1], outr[2], outr[3]);
    transpose4(outi[0], outi[1], outi[2], outi[3]);
    for (int k = 0; k < 4; ++k) {
      store4(y.re + 4 * p + 4 * k, outr[k]);
      store4(y.im + 4 * p + 4 * k, outi[k]);
    }
  }
}
#endif

// The last stage when log2(n) is odd: s = n/2 transforms of length 2.
TALVO_INLINE void radix2_last(Split x, Split y, index_t n) {
  const index_t s = n / 2;
  index_t q = 0;
#ifdef TALVO_HAVE_V4
  for (; q + 4 <= s; q += 4) {
    const v4 ar = load4(x.re + q), ai = load4(x.im + q);
    const v4 br = load4(x.re + q + s), bi = load4(x.im + q + s);
    store4(y.re + q, ar + br);
    store4(y.im + q, ai + bi);
    store4(y.re + q + s, ar - br);
    store4(y.im + q + s, ai - bi);
  }
#endif
  for (; q < s; ++q) {
    const double ar = x.re[q], ai = x.im[q], br = x.re[q + s], bi = x.im[q + s];
    y.re[q] = ar + br;
    y.im[q] = ai + bi;
    y.re[q + s] = ar - br;
    y.im[q + s] = ai - bi;
  }
}

// All stages of the forward transform; returns the array holding the
// result.
TALVO_CLONES
Split run_stages(Split x, Split y, index_t n, Twiddles w) {
  index_t s = 1;
  while (n / s >= 4) {
#ifdef TALVO_HAVE_V4
    if (s >= 4)
      radix4_wide(x, y, n, s, w);
    else if (n >= 16)
      radix4_first(x, y, n, w);
    else
      radix4_scalar(x, y, n, s, w);
#else
    radix4_scalar(x, y, n, s, w);
#endif
    std::swap(x, y);
    s *= 4;
  }
  if (n / s == 2) {
    radix2_last(x, y, n);
    std::swap(x, y);
  }
  return x;
}

}  // namespace

bool FftPlan::prepare(index_t n) {
  n_ = n;
  const index_t m = n / 4;
  if (!table_.allocate(6 * m)) return false;
  double *w1r = table_.get() + 1, *w1i = w1r + m, *w2r = w1i + m,
         *w2i = w2r + m, *w3r = w2i + m, *w3i = w3r + m;
  // w1 from its first octant, where sine and cosine are evaluated at angles
  // of at most pi/4; the rest by exact symmetries: exp(-i(pi/2 - x)) =
  // -i exp(+ix) and multiplications by -i, which only swap and negate.
  const double theta = kTwoPi / static_cast<double>(n);
  for (index_t p = 0; p <= m / 2 && p < m; ++p) {
    const double angle = theta * static_cast<double>(p);
    w1r[p] = std::cos(angle);
    w1i[p] = -std::sin(angle);
    if (p > 0 && m - p > m / 2) {
      w1r[m - p] = std::sin(angle);
      w1i[m - p] = -std::cos(angle);
    }
  }
  // w^k for k < 3n/4 is w1[k mod m] times (-i)^(k div m).
  auto power = [&](index_t k, double &re, double &im) {
    const double a = w1r[k % m], b = w1i[k % m];
    switch (k / m) {
      case 0: re = a; im = b; break;
      case 1: re = b; im = -a; break;
      default: re = -a; im = -b; break;
    }
  };
  for (index_t p = 0; p < m; ++p) {
    power(2 * p, w2r[p], w2i[p]);
    power(3 * p, w3r[p], w3i[p]);
  }
  return true;
}

Split FftPlan::forward(Split data, Split work) const {
  if (n_ <= 1) return data;
  const index_t m = n_ / 4;
  const double *t = table_.get() + 1;
  const Twiddles w{t, t + m, t + 2 * m, t + 3 * m, t + 4 * m, t + 5 * m};
  return run_stages(data, work, n_, w);
}

// exp(+...) from exp(-...): swapping re and im turns x into i conj(x), and
// the forward transform of i conj(x) is i conj of the backward transform
// of x, swapped back the same way.
Split FftPlan::backward(Split data, Split work) const {
  const Split out = forward(Split{data.im, data.re}, Split{work.im, work.re});
  return Split{out.im, out.re};
}

}  // namespace talvo
