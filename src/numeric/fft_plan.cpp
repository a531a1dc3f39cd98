#include "fft_plan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "../platform.h"
#include "constants.h"
#include "simd.h"

namespace talvo {
namespace {

constexpr index_t kColumns = FftPlan::kColumns;
// The count the column loops are unrolled by (TALVO_UNROLL takes a
// literal).
static_assert(kColumns == 16, "the column loops unroll by 16");

// The shortest length the split takes: rows of at least kColumns values
// (n2 >= kColumns, so a column block lies inside them) and columns of at
// least 4 (the shortest length with a twiddle table).
constexpr index_t kShortestSplit = 128;

// The doubles from one of the four-step's six column arrays to the next:
// n1 x kColumns values and the gap that keeps them in different L1 sets.
index_t column_block(index_t n1) { return n1 * kColumns + kSplitSkew; }

index_t table_size(index_t length) { return 6 * (length / 4); }

Twiddles table_at(const double *t, index_t length) {
  const index_t m = length / 4;
  return Twiddles{t, t + m, t + 2 * m, t + 3 * m, t + 4 * m, t + 5 * m};
}

// exp(-2 pi i k / L) for any k < L, from w1 (the first quarter) by
// quarter turns, which only swap and negate.
TALVO_INLINE void root(const Twiddles &w, index_t quarter, index_t k,
                       double &re, double &im) {
  const double a = w.w1r[k % quarter], b = w.w1i[k % quarter];
  switch (k / quarter) {
    case 0:
      re = a;
      im = b;
      break;
    case 1:
      re = b;
      im = -a;
      break;
    case 2:
      re = -a;
      im = -b;
      break;
    default:
      re = -b;
      im = a;
      break;
  }
}

// Fills w1 of the table of length L (a power of two >= 4) at t: its
// first 2 L/4 doubles.
void make_quarter(double *t, index_t length) {
  const index_t m = length / 4;
  double *w1r = t, *w1i = t + m;
  // w1 from its first octant, where sine and cosine are evaluated at
  // angles of at most pi/4, and exp(-i(pi/2 - x)) = -i exp(+ix) for the
  // second.
  const double theta = kTwoPi / static_cast<double>(length);
  for (index_t p = 0; 2 * p <= m; ++p) {
    const double angle = theta * static_cast<double>(p);
    w1r[p] = std::cos(angle);
    w1i[p] = -std::sin(angle);
    if (p > 0 && 2 * (m - p) > m) {
      w1r[m - p] = std::sin(angle);
      w1i[m - p] = -std::cos(angle);
    }
  }
}

// Fills the whole table of length L at t.
void make_table(double *t, index_t length) {
  make_quarter(t, length);
  const index_t m = length / 4;
  const Twiddles w = table_at(t, length);
  double *w2r = t + 2 * m, *w2i = t + 3 * m, *w3r = t + 4 * m, *w3i = t + 5 * m;
  for (index_t p = 0; p < m; ++p) {
    root(w, m, 2 * p, w2r[p], w2i[p]);
    root(w, m, 3 * p, w3r[p], w3i[p]);
  }
}

// Radix-4 decimation-in-frequency butterfly on lanes of type T (a double,
// or four of them, passed by reference so that no vector value crosses a
// call). With a, b, c, d the values p, p + L/4, p + L/2, p + 3L/4 of a
// length-L transform and w = exp(-2 pi i / L):
//   y0 = (a + c) + (b + d)          y2 = w^2p ((a + c) - (b + d))
//   y1 = w^p ((a - c) - i (b - d))  y3 = w^3p ((a - c) + i (b - d)).
template <class T, class W>
TALVO_INLINE void butterfly4(const T &ar, const T &ai, const T &br, const T &bi,
                             const T &cr, const T &ci, const T &dr, const T &di,
                             const W &w1r, const W &w1i, const W &w2r,
                             const W &w2i, const W &w3r, const W &w3i, T *yr,
                             T *yi) {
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

// The same butterfly where p = 0, whose twiddles are all exp(0) = 1: a
// 4-point DFT alone. It is the whole of the last stage of every transform
// and the first group of every other stage, but where a first stage goes
// four p at a time in lanes (radix4_first(), run_first_rows()): there p = 0
// takes its twiddles with the other three. The first rows' scalar loop
// follows radix4_scalar(), so that in each build the two forward paths
// give the same bits. For finite inputs the products by 1 and 0 it leaves
// out change no value but, at most, the sign of a zero.
template <class T>
TALVO_INLINE void butterfly4_unit(const T &ar, const T &ai, const T &br,
                                  const T &bi, const T &cr, const T &ci,
                                  const T &dr, const T &di, T *yr, T *yi) {
  const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
  const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
  yr[0] = apcr + bpdr;
  yi[0] = apci + bpdi;
  yr[1] = amcr + bmdi;
  yi[1] = amci - bmdr;
  yr[2] = apcr - bpdr;
  yi[2] = apci - bpdi;
  yr[3] = amcr - bmdi;
  yi[3] = amci + bmdr;
}

// One radix-4 stage over n values: s interleaved transforms of length
// L = n / s in x, written to y so that the next stage sees 4 s transforms
// of length L/4: value q + s (p + m L/4) of x goes, as output r, to
// q + s (4p + r) of y. The twiddle exp(-2 pi i r p / L) is w_r[p sw] of the
// table, sw the ratio of the table's length to L.
//
// With kLower, inputs c and d (the upper half of x) are not read but taken
// as zero: the same arithmetic on the same values where they are zero.
template <bool kLower = false>
TALVO_INLINE void radix4_scalar(ComplexView<> x, ComplexView<> y, index_t n,
                                index_t s, index_t sw, const Twiddles &w) {
  const index_t quarter = n / 4, groups = n / (4 * s);
  for (index_t p = 0; p < groups; ++p) {
    const index_t k = p * sw;
    for (index_t q = 0; q < s; ++q) {
      const index_t i = q + p * s;
      double yr[4], yi[4];
      const double cr = kLower ? 0.0 : x.re[i + 2 * quarter],
                   ci = kLower ? 0.0 : x.im[i + 2 * quarter],
                   dr = kLower ? 0.0 : x.re[i + 3 * quarter],
                   di = kLower ? 0.0 : x.im[i + 3 * quarter];
      if (p == 0)
        butterfly4_unit(x.re[i], x.im[i], x.re[i + quarter], x.im[i + quarter],
                        cr, ci, dr, di, yr, yi);
      else
        butterfly4(x.re[i], x.im[i], x.re[i + quarter], x.im[i + quarter], cr,
                   ci, dr, di, w.w1r[k], w.w1i[k], w.w2r[k], w.w2i[k],
                   w.w3r[k], w.w3i[k], yr, yi);
      TALVO_UNROLL(4)
      for (int r = 0; r < 4; ++r) {
        y.re[q + s * (4 * p + r)] = yr[r];
        y.im[q + s * (4 * p + r)] = yi[r];
      }
    }
  }
}

#ifdef TALVO_HAVE_V4
// The four lanes from i + r quarter, r < 4, of x: a butterfly's inputs.
// With kLower, the last two taken as zero, unread.
template <bool kLower = false>
TALVO_INLINE void load_quarters(ComplexView<> x, index_t i, index_t quarter,
                                v4 *re, v4 *im) {
  load4(re[0], x.re + i);
  load4(im[0], x.im + i);
  load4(re[1], x.re + i + quarter);
  load4(im[1], x.im + i + quarter);
  if constexpr (kLower) {
    re[2] = im[2] = re[3] = im[3] = v4{0.0, 0.0, 0.0, 0.0};
  } else {
    load4(re[2], x.re + i + 2 * quarter);
    load4(im[2], x.im + i + 2 * quarter);
    load4(re[3], x.re + i + 3 * quarter);
    load4(im[3], x.im + i + 3 * quarter);
  }
}

// The same stage for s >= 4: four consecutive q at a time, twiddles
// broadcast. kStride, when not 0, is s known at compile time, for the
// short strides 4 and 16 that nearly every transform of 64 points or more
// passes through: the loop over q is then one or four steps, and every
// address of a group one pointer and a constant (7 % fewer instructions
// for the forward transform at 1000 points x 97 scales, with the unit
// butterfly).
template <bool kLower = false, index_t kStride = 0>
TALVO_INLINE void radix4_wide(ComplexView<> x, ComplexView<> y, index_t n,
                              index_t stride, index_t sw, const Twiddles &w) {
  const index_t s = kStride != 0 ? kStride : stride;
  const index_t quarter = n / 4, groups = n / (4 * s);
  for (index_t p = 0; p < groups; ++p) {
    const index_t k = p * sw;
    const double w1r = w.w1r[k], w1i = w.w1i[k], w2r = w.w2r[k], w2i = w.w2i[k],
                 w3r = w.w3r[k], w3i = w.w3i[k];
    double *yr = y.re + 4 * p * s, *yi = y.im + 4 * p * s;
    for (index_t q = 0; q < s; q += 4) {
      v4 inr[4], ini[4], outr[4], outi[4];
      load_quarters<kLower>(x, q + p * s, quarter, inr, ini);
      if (p == 0)
        butterfly4_unit(inr[0], ini[0], inr[1], ini[1], inr[2], ini[2], inr[3],
                        ini[3], outr, outi);
      else
        butterfly4(inr[0], ini[0], inr[1], ini[1], inr[2], ini[2], inr[3],
                   ini[3], w1r, w1i, w2r, w2i, w3r, w3i, outr, outi);
      TALVO_UNROLL(4)
      for (int r = 0; r < 4; ++r) {
        store4(yr + q + s * r, outr[r]);
        store4(yi + q + s * r, outi[r]);
      }
    }
  }
}

// Outputs r < 4 of the butterflies of p ... p+3 (lanes of outr[r],
// outi[r]) into y at 4 p' + r, p' = p ... p+3: the 4 x 4 block
// transposed, then stored whole.
TALVO_INLINE void store_transposed(v4 *outr, v4 *outi, index_t p,
                                   ComplexView<> y) {
  transpose4(outr[0], outr[1], outr[2], outr[3]);
  transpose4(outi[0], outi[1], outi[2], outi[3]);
  TALVO_UNROLL(4)
  for (int k = 0; k < 4; ++k) {
    store4(y.re + 4 * p + 4 * k, outr[k]);
    store4(y.im + 4 * p + 4 * k, outi[k]);
  }
}

// The first stage, s = 1: four consecutive p at a time with their own
// twiddles; the four outputs of each p are neighbours in y, so the 4 x 4
// block of results is transposed before it is stored.
//
// first_butterflies() is the stage's work on the inputs of p ... p+3.
TALVO_INLINE void first_butterflies(const v4 *inr, const v4 *ini,
                                    const Twiddles &w, index_t p,
                                    ComplexView<> y) {
  v4 outr[4], outi[4], w1r, w1i, w2r, w2i, w3r, w3i;
  load4(w1r, w.w1r + p);
  load4(w1i, w.w1i + p);
  load4(w2r, w.w2r + p);
  load4(w2i, w.w2i + p);
  load4(w3r, w.w3r + p);
  load4(w3i, w.w3i + p);
  butterfly4(inr[0], ini[0], inr[1], ini[1], inr[2], ini[2], inr[3], ini[3],
             w1r, w1i, w2r, w2i, w3r, w3i, outr, outi);
  store_transposed(outr, outi, p, y);
}

template <bool kLower = false>
TALVO_INLINE void radix4_first(ComplexView<> x, ComplexView<> y, index_t n,
                               const Twiddles &w) {
  const index_t quarter = n / 4;
  for (index_t p = 0; p < quarter; p += 4) {
    v4 inr[4], ini[4];
    load_quarters<kLower>(x, p, quarter, inr, ini);
    first_butterflies(inr, ini, w, p, y);
  }
}
#endif

// The last stage when log2(n) is odd: s = n/2 transforms of length 2.
TALVO_INLINE void radix2_last(ComplexView<> x, ComplexView<> y, index_t n) {
  const index_t s = n / 2;
  index_t q = 0;
#ifdef TALVO_HAVE_V4
  for (; q + 4 <= s; q += 4) {
    v4 ar, ai, br, bi;
    load4(ar, x.re + q);
    load4(ai, x.im + q);
    load4(br, x.re + q + s);
    load4(bi, x.im + q + s);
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

// One radix-4 stage (see radix4_scalar), by the widest loop that fits;
// with kLower, the upper half of x taken as zero.
template <bool kLower = false>
TALVO_INLINE void radix4(ComplexView<> x, ComplexView<> y, index_t n, index_t s,
                         index_t sw, const Twiddles &w) {
#ifdef TALVO_HAVE_V4
  if (s == 4)
    radix4_wide<kLower, 4>(x, y, n, s, sw, w);
  else if (s == 16)
    radix4_wide<kLower, 16>(x, y, n, s, sw, w);
  else if (s >= 4)
    radix4_wide<kLower>(x, y, n, s, sw, w);
  else if (n >= 16 && s == 1)
    radix4_first<kLower>(x, y, n, w);
  else
    radix4_scalar<kLower>(x, y, n, s, sw, w);
#else
  radix4_scalar<kLower>(x, y, n, s, sw, w);
#endif
}

// A radix-4 stage of stride s >= 4 (see radix4_scalar) of which only
// output 0 of the butterflies of q = lo ... hi (hi < s) is wanted:
// y0 = (a + c) + (b + d), as butterfly4() forms it, into q + 4 s p. Four q
// at a time: lo and hi + 1 multiples of 4.
TALVO_INLINE void sums(ComplexView<> x, ComplexView<> y, index_t n, index_t s,
                       index_t lo, index_t hi) {
  const index_t quarter = n / 4, groups = n / (4 * s);
  for (index_t p = 0; p < groups; ++p) {
    double *yr = y.re + 4 * p * s, *yi = y.im + 4 * p * s;
#ifdef TALVO_HAVE_V4
    for (index_t q = lo; q <= hi; q += 4) {
      v4 inr[4], ini[4];
      load_quarters(x, q + p * s, quarter, inr, ini);
      store4(yr + q, (inr[0] + inr[2]) + (inr[1] + inr[3]));
      store4(yi + q, (ini[0] + ini[2]) + (ini[1] + ini[3]));
    }
#else
    for (index_t q = lo; q <= hi; ++q) {
      const index_t i = q + p * s;
      yr[q] = (x.re[i] + x.re[i + 2 * quarter]) +
              (x.re[i + quarter] + x.re[i + 3 * quarter]);
      yi[q] = (x.im[i] + x.im[i + 2 * quarter]) +
              (x.im[i + quarter] + x.im[i + 3 * quarter]);
    }
#endif
  }
}

// The radix-2 stage of which only the outputs q = lo ... hi < n/2 are
// wanted: a + b.
TALVO_INLINE void sums2(ComplexView<> x, ComplexView<> y, index_t n,
                        index_t lo, index_t hi) {
  const index_t s = n / 2;
  for (index_t q = lo; q <= hi; ++q) {
    y.re[q] = x.re[q] + x.re[q + s];
    y.im[q] = x.im[q] + x.im[q + s];
  }
}

// batch interleaved forward transforms of length L (value t of transform
// q at q + batch t) in x, with y as the other buffer; w is the table of
// length L. The result is left in x, in natural order.
//
// The stages go from x to y and back. When their count is odd the last
// one runs in place: it has a single group (L/sw = 4, or the radix-2
// stage), so every butterfly writes the very positions it has read, after
// reading all of them.
//
// A single transform (batch 1) of which only the bins of wanted are
// needed forms no others. A stage of stride s splits bins by their residue
// mod 4s: transform q of the next stage's 4s holds the bins k = q mod 4s,
// which output r of the butterflies of q mod s feeds. While every wanted
// bin is below s, only the butterflies of q = lo ... hi count, and only
// their output 0, a sum (see sums()): the last stages of a narrow band.
// The other positions of the result are left undefined.
//
// run_stages_after() does the same for the stages after the first skip
// radix-4 ones, their result left in x by the same rule.
TALVO_INLINE void stages_after(ComplexView<> x, ComplexView<> y, index_t length,
                               index_t batch, const Twiddles &w, index_t skip,
                               Support wanted) {
  const index_t n = length * batch;
  index_t radix4_stages = 0;
  while ((length >> (2 * radix4_stages)) >= 4) ++radix4_stages;
  const bool radix2 = (length >> (2 * radix4_stages)) == 2;
  const bool odd = (radix4_stages - skip + (radix2 ? 1 : 0)) % 2 == 1;
  // The wanted bins in whole groups of four; none: no pruning.
  const bool band = batch == 1 && wanted.first <= wanted.last &&
                    wanted.first >= 0 && wanted.last < length;
  const index_t lo = band ? wanted.first & ~index_t{3} : 0;
  const index_t hi = band ? wanted.last | 3 : n;
  ComplexView<> from = x, to = y;
  index_t sw = 1;  // s = batch sw: the stage's transforms have length L/sw
  for (index_t i = 0; i < skip; ++i) sw *= 4;
  for (index_t i = skip; i < radix4_stages; ++i, sw *= 4) {
    const bool in_place = odd && !radix2 && i == radix4_stages - 1;
    const ComplexView<> dest = in_place ? from : to;
    if (batch * sw >= 4 && hi < batch * sw)
      sums(from, dest, n, batch * sw, lo, hi);
    else
      radix4(from, dest, n, batch * sw, sw, w);
    if (!in_place) std::swap(from, to);
  }
  if (!radix2) return;
  if (2 * hi < n)
    sums2(from, odd ? from : to, n, lo, hi);
  else
    radix2_last(from, odd ? from : to, n);
}

TALVO_WIDE_CLONES
void run_stages(ComplexView<> x, ComplexView<> y, index_t length, index_t batch,
                Twiddles w) {
  stages_after(x, y, length, batch, w, 0, Support{0, length - 1});
}

TALVO_WIDE_CLONES
void run_stages_wanted(ComplexView<> x, ComplexView<> y, index_t length,
                       Twiddles w, index_t skip, Support wanted) {
  stages_after(x, y, length, 1, w, skip, wanted);
}

// The first stage of nb <= kTileSeries forward transforms of length n at
// once, their inputs from source, into out[b]: for a run of kTileTimes p,
// the tiles of times p + m n/4, m < 4, then the butterflies of every
// transform. The arithmetic of radix4() for s = 1 exactly; times from
// count on are zeros.
TALVO_WIDE_CLONES
void run_first_rows(const TileSource &source, index_t nb, index_t n, Twiddles w,
                    index_t count, const ComplexView<> *out) {
  const index_t quarter = n / 4;
  Tile tiles[4];
  for (index_t p0 = 0; p0 < quarter; p0 += kTileTimes) {
    TALVO_UNROLL(4)
    for (index_t m = 0; m < 4; ++m) {
      const index_t t = p0 + m * quarter;
      const index_t times =
          t < count ? std::min(kTileTimes, count - t) : index_t{0};
      // The next tile of this quarter's run, as run_last_rows() names it:
      // none after the quarter's last.
      const index_t next = p0 + kTileTimes < quarter && t + kTileTimes < count
                               ? t + kTileTimes
                               : -1;
      if (times > 0) source.get(t, times, next, nb, tiles[m]);
      for (index_t b = 0; b < nb; ++b)
        for (index_t i = times; i < kTileTimes; ++i)
          tiles[m].re[b][i] = tiles[m].im[b][i] = 0.0;
    }
    for (index_t b = 0; b < nb; ++b) {
      const ComplexView<> y = out[b];
#ifdef TALVO_HAVE_V4
      for (index_t i = 0; i < kTileTimes; i += 4) {
        v4 inr[4], ini[4];
        TALVO_UNROLL(4)
        for (int m = 0; m < 4; ++m) {
          load4(inr[m], tiles[m].re[b] + i);
          load4(ini[m], tiles[m].im[b] + i);
        }
        first_butterflies(inr, ini, w, p0 + i, y);
      }
#else
      for (index_t i = 0; i < kTileTimes; ++i) {
        const index_t p = p0 + i;
        double yr[4], yi[4];
        if (p == 0)  // as radix4_scalar() takes it
          butterfly4_unit(tiles[0].re[b][i], tiles[0].im[b][i],
                          tiles[1].re[b][i], tiles[1].im[b][i],
                          tiles[2].re[b][i], tiles[2].im[b][i],
                          tiles[3].re[b][i], tiles[3].im[b][i], yr, yi);
        else
          butterfly4(tiles[0].re[b][i], tiles[0].im[b][i], tiles[1].re[b][i],
                     tiles[1].im[b][i], tiles[2].re[b][i], tiles[2].im[b][i],
                     tiles[3].re[b][i], tiles[3].im[b][i], w.w1r[p], w.w1i[p],
                     w.w2r[p], w.w2i[p], w.w3r[p], w.w3i[p], yr, yi);
        TALVO_UNROLL(4)
        for (int r = 0; r < 4; ++r) {
          y.re[4 * p + r] = yr[r];
          y.im[4 * p + r] = yi[r];
        }
      }
#endif
    }
  }
}

// The backward transforms the same way: swapping re and im turns x into
// i conj(x), whose forward transform is i conj of x's backward transform.
void run_stages_backward(ComplexView<> x, ComplexView<> y, index_t length,
                         index_t batch, Twiddles w) {
  run_stages(ComplexView<>{x.im, x.re}, ComplexView<>{y.im, y.re}, length,
             batch, w);
}

// Values from ... to - 1 of x set to zero (none where to <= from).
TALVO_INLINE void clear_values(ComplexView<> x, index_t from, index_t to) {
  if (to <= from) return;
  std::fill(x.re + from, x.re + to, 0.0);
  std::fill(x.im + from, x.im + to, 0.0);
}

// A radix-4 stage (see radix4_scalar) whose butterflies' inputs b, c and d
// are zero: y0 = a, y_r = w^rp a, the products of butterfly4() without its
// zero terms, for p = lo ... hi (hi < L/4) of every transform. s = 1 four
// p at a time (lo and hi + 1 multiples of 4), their twiddles loaded and
// the results transposed as radix4_first() does; s >= 4 four q at a time.
// y = w a, on doubles or lanes of them (w a double or lanes).
template <class T, class W>
TALVO_INLINE void turn(const T &ar, const T &ai, const W &wr, const W &wi,
                       T &yr, T &yi) {
  yr = wr * ar - wi * ai;
  yi = wr * ai + wi * ar;
}

TALVO_INLINE void rotations_scalar(ComplexView<> x, ComplexView<> y, index_t s,
                                   index_t sw, const Twiddles &w, index_t lo,
                                   index_t hi) {
  for (index_t p = lo; p <= hi; ++p) {
    const index_t k = p * sw;
    for (index_t q = 0; q < s; ++q) {
      const double ar = x.re[q + s * p], ai = x.im[q + s * p];
      const index_t o = q + 4 * s * p;
      y.re[o] = ar;
      y.im[o] = ai;
      turn(ar, ai, w.w1r[k], w.w1i[k], y.re[o + s], y.im[o + s]);
      turn(ar, ai, w.w2r[k], w.w2i[k], y.re[o + 2 * s], y.im[o + 2 * s]);
      turn(ar, ai, w.w3r[k], w.w3i[k], y.re[o + 3 * s], y.im[o + 3 * s]);
    }
  }
}

#ifdef TALVO_HAVE_V4
TALVO_INLINE void rotations_first(ComplexView<> x, ComplexView<> y,
                                  const Twiddles &w, index_t lo, index_t hi) {
  for (index_t p = lo; p <= hi; p += 4) {
    v4 ar, ai, wr, wi, outr[4], outi[4];
    load4(ar, x.re + p);
    load4(ai, x.im + p);
    outr[0] = ar;
    outi[0] = ai;
    load4(wr, w.w1r + p);
    load4(wi, w.w1i + p);
    turn(ar, ai, wr, wi, outr[1], outi[1]);
    load4(wr, w.w2r + p);
    load4(wi, w.w2i + p);
    turn(ar, ai, wr, wi, outr[2], outi[2]);
    load4(wr, w.w3r + p);
    load4(wi, w.w3i + p);
    turn(ar, ai, wr, wi, outr[3], outi[3]);
    store_transposed(outr, outi, p, y);
  }
}

TALVO_INLINE void rotations_wide(ComplexView<> x, ComplexView<> y, index_t s,
                                 index_t sw, const Twiddles &w, index_t lo,
                                 index_t hi) {
  for (index_t p = lo; p <= hi; ++p) {
    const index_t k = p * sw;
    const double w1r = w.w1r[k], w1i = w.w1i[k], w2r = w.w2r[k], w2i = w.w2i[k],
                 w3r = w.w3r[k], w3i = w.w3i[k];
    const double *xr = x.re + s * p, *xi = x.im + s * p;
    double *yr = y.re + 4 * s * p, *yi = y.im + 4 * s * p;
    for (index_t q = 0; q < s; q += 4) {
      v4 ar, ai, outr, outi;
      load4(ar, xr + q);
      load4(ai, xi + q);
      store4(yr + q, ar);
      store4(yi + q, ai);
      turn(ar, ai, w1r, w1i, outr, outi);
      store4(yr + q + s, outr);
      store4(yi + q + s, outi);
      turn(ar, ai, w2r, w2i, outr, outi);
      store4(yr + q + 2 * s, outr);
      store4(yi + q + 2 * s, outi);
      turn(ar, ai, w3r, w3i, outr, outi);
      store4(yr + q + 3 * s, outr);
      store4(yi + q + 3 * s, outi);
    }
  }
}
#endif

TALVO_INLINE void rotations(ComplexView<> x, ComplexView<> y, index_t s,
                            index_t sw, const Twiddles &w, index_t lo,
                            index_t hi) {
#ifdef TALVO_HAVE_V4
  if (s >= 4) return rotations_wide(x, y, s, sw, w, lo, hi);
  if (s == 1) return rotations_first(x, y, w, lo, hi);
#endif
  rotations_scalar(x, y, s, sw, w, lo, hi);
}

// Value t of a series into out.
TALVO_INLINE void put(ComplexView<> out, index_t t, double re, double im) {
  out.re[t * out.step] = re;
  out.im[t * out.step] = im;
}

#ifdef TALVO_HAVE_V4
// Values t ... t+3 into out: two stores of four for split arrays, two of
// four pairs for interleaved ones, one by one otherwise.
TALVO_INLINE void put4(ComplexView<> out, index_t t, const v4 &re,
                       const v4 &im) {
  if (out.step == 1) {
    store4(out.re + t, re);
    store4(out.im + t, im);
  } else if (out.interleaved()) {
    v4 lo, hi;
    interleave4(re, im, lo, hi);
    store4(out.re + 2 * t, lo);
    store4(out.re + 2 * t + 4, hi);
  } else {
    double r[4], i[4];
    store4(r, re);
    store4(i, im);
    TALVO_UNROLL(4)
    for (int k = 0; k < 4; ++k) put(out, t + k, r[k], i[k]);
  }
}

// Values t ... t+3 of lanes re, im into out, those below count.
TALVO_INLINE void put4_below(ComplexView<> out, index_t t, index_t count,
                             const v4 &re, const v4 &im) {
  if (t + 4 <= count) return put4(out, t, re, im);
  double r[4], i[4];
  store4(r, re);
  store4(i, im);
  for (index_t k = 0; k < 4 && t + k < count; ++k) put(out, t + k, r[k], i[k]);
}
#endif

// The last stage of a whole backward transform of length n, from x (in
// the swapped form of run_stages_backward) into out[0 ... count-1]: one
// group, so output q + s r comes from inputs q + s m, m < 4, alone, with
// the unit twiddles of p = 0 in a radix-4 stage (s = n/4), or none in the
// radix-2 one (s = n/2). The arithmetic of radix4() and radix2_last()
// exactly; the outputs swap back on their way out, and those from count
// on are not formed.
TALVO_INLINE void last_radix4_into(ComplexView<> x, index_t n,
                                   ComplexView<> out, index_t count) {
  const index_t s = n / 4;
  index_t q = 0;
#ifdef TALVO_HAVE_V4
  for (; s >= 4 && q < s && q < count; q += 4) {
    v4 inr[4], ini[4], outr[4], outi[4];
    load_quarters(x, q, s, inr, ini);
    butterfly4_unit(inr[0], ini[0], inr[1], ini[1], inr[2], ini[2], inr[3],
                    ini[3], outr, outi);
    for (index_t r = 0; r < 4 && q + s * r < count; ++r)
      put4_below(out, q + s * r, count, outi[r], outr[r]);
  }
#endif
  for (; q < s && q < count; ++q) {
    double yr[4], yi[4];
    butterfly4_unit(x.re[q], x.im[q], x.re[q + s], x.im[q + s],
                    x.re[q + 2 * s], x.im[q + 2 * s], x.re[q + 3 * s],
                    x.im[q + 3 * s], yr, yi);
    for (index_t r = 0; r < 4 && q + s * r < count; ++r)
      put(out, q + s * r, yi[r], yr[r]);
  }
}

TALVO_INLINE void last_radix2_into(ComplexView<> x, index_t n,
                                   ComplexView<> out, index_t count) {
  const index_t s = n / 2;
  index_t q = 0;
#ifdef TALVO_HAVE_V4
  for (; q + 4 <= s && q < count; q += 4) {
    v4 ar, ai, br, bi;
    load4(ar, x.re + q);
    load4(ai, x.im + q);
    load4(br, x.re + q + s);
    load4(bi, x.im + q + s);
    put4_below(out, q, count, ai + bi, ar + br);
    if (q + s < count) put4_below(out, q + s, count, ai - bi, ar - br);
  }
#endif
  for (; q < s && q < count; ++q) {
    const double ar = x.re[q], ai = x.im[q], br = x.re[q + s], bi = x.im[q + s];
    put(out, q, ai + bi, ar + br);
    if (q + s < count) put(out, q + s, ai - bi, ar - br);
  }
}

// A whole backward transform of length n >= 2 in x, with y as the other
// buffer: the stages of run_stages_backward but the last, which writes
// out[0 ... count-1]. out may be x itself: the last stage reads each
// group of four values before it writes them.
//
// The stages but the last are inner_backward(), which leaves their result
// (in the swapped form) in x when their count is even, in y when it is odd.
TALVO_INLINE index_t inner_stage_count(index_t n, bool &radix2) {
  index_t radix4_stages = 0;
  while ((n >> (2 * radix4_stages)) >= 4) ++radix4_stages;
  radix2 = (n >> (2 * radix4_stages)) == 2;
  return radix2 ? radix4_stages : radix4_stages - 1;
}

//
// With the spectrum's values outside positions [lo, hi] zero (Support),
// element p of each of the s transforms of a stage (at q + s p) is zero
// outside [lo, hi] too, stage after stage, while hi < L/4, L = n / s the
// transforms' length: the butterflies' last three inputs are zero, and
// rotations() forms their outputs for p = lo ... hi alone. The stage after
// the last such reads its transforms whole, so the values around the band
// are cleared first; where the band ends in the first half of every
// transform, it reads only that half. The band is widened to whole groups
// of four p, for the first stage's lanes, with zeros cleared into the
// widening.
TALVO_INLINE ComplexView<> inner_backward(ComplexView<> x, ComplexView<> y,
                                          index_t n, const Twiddles &w,
                                          Support band) {
  bool radix2 = false;
  const index_t inner = inner_stage_count(n, radix2);
  ComplexView<> from{x.im, x.re}, to{y.im, y.re};
  index_t lo = std::max(band.first, index_t{0});
  index_t hi = std::min(band.last, n - 1);
  index_t i = 0, sw = 1;
  if (lo > hi) {
    lo = 0;
    hi = -1;
  } else if (n >= 16 && 4 * ((hi | 3) + 1) <= n && inner >= 1) {
    const index_t lo4 = lo & ~index_t{3}, hi4 = hi | 3;
    clear_values(from, lo4, lo);
    clear_values(from, hi + 1, hi4 + 1);
    for (; i < inner && 4 * sw * (hi4 + 1) <= n; ++i, sw *= 4) {
      rotations(from, to, sw, sw, w, lo4, hi4);
      std::swap(from, to);
    }
    lo = sw * lo4;
    hi = sw * (hi4 + 1) - 1;
  }
  // The values in the upper half of x are inputs c and d of every
  // butterfly of a stage; where they are all zero they are not read.
  const bool lower = i < inner && 2 * (hi + 1) <= n;
  clear_values(from, 0, lo);
  clear_values(from, hi + 1, lower ? n / 2 : n);
  if (lower) {
    radix4<true>(from, to, n, sw, sw, w);
    std::swap(from, to);
    ++i;
    sw *= 4;
  }
  for (; i < inner; ++i, sw *= 4) {
    radix4(from, to, n, sw, sw, w);
    std::swap(from, to);
  }
  return from;
}

TALVO_INLINE void backward_into(ComplexView<> x, ComplexView<> y, index_t n,
                                const Twiddles &w, ComplexView<> out,
                                index_t count, Support band) {
  const ComplexView<> from = inner_backward(x, y, n, w, band);
  bool radix2 = false;
  inner_stage_count(n, radix2);
  if (radix2)
    last_radix2_into(from, n, out, count);
  else
    last_radix4_into(from, n, out, count);
}

TALVO_WIDE_CLONES
void run_backward_into(ComplexView<> x, ComplexView<> y, index_t n, Twiddles w,
                       ComplexView<> out, index_t count, Support band) {
  backward_into(x, y, n, w, out, count, band);
}

TALVO_WIDE_CLONES
void run_inner_backward(ComplexView<> x, ComplexView<> y, index_t n, Twiddles w,
                        Support band) {
  inner_backward(x, y, n, w, band);
}

// The last stage of nb <= kTileSeries backward transforms at once, from
// their inner stages' results inner[b] (unswapped views of the arrays that
// hold them), values below count into sink: for a run of kTileTimes q,
// the butterflies of every transform, then the tiles of times q + s r.
// The arithmetic of last_radix4_into() and last_radix2_into() exactly.
TALVO_INLINE void last_rows_run(ComplexView<> x, index_t q0, index_t s,
                                bool radix2, index_t b, Tile *tiles) {
  const index_t radix = radix2 ? 2 : 4;
#ifdef TALVO_HAVE_V4
  for (index_t i = 0; i < kTileTimes; i += 4) {
    const index_t q = q0 + i;
    v4 outr[4], outi[4];
    if (radix2) {
      v4 ar, ai, br, bi;
      load4(ar, x.re + q);
      load4(ai, x.im + q);
      load4(br, x.re + q + s);
      load4(bi, x.im + q + s);
      outr[0] = ar + br;
      outi[0] = ai + bi;
      outr[1] = ar - br;
      outi[1] = ai - bi;
    } else {
      v4 inr[4], ini[4];
      load_quarters(x, q, s, inr, ini);
      butterfly4_unit(inr[0], ini[0], inr[1], ini[1], inr[2], ini[2], inr[3],
                      ini[3], outr, outi);
    }
    for (index_t r = 0; r < radix; ++r) {
      store4(tiles[r].re[b] + i, outi[r]);
      store4(tiles[r].im[b] + i, outr[r]);
    }
  }
#else
  for (index_t i = 0; i < kTileTimes; ++i) {
    const index_t k = q0 + i;
    double yr[4], yi[4];
    if (radix2) {
      yr[0] = x.re[k] + x.re[k + s];
      yi[0] = x.im[k] + x.im[k + s];
      yr[1] = x.re[k] - x.re[k + s];
      yi[1] = x.im[k] - x.im[k + s];
    } else {
      butterfly4_unit(x.re[k], x.im[k], x.re[k + s], x.im[k + s],
                      x.re[k + 2 * s], x.im[k + 2 * s], x.re[k + 3 * s],
                      x.im[k + 3 * s], yr, yi);
    }
    for (index_t r = 0; r < radix; ++r) {
      tiles[r].re[b][i] = yi[r];
      tiles[r].im[b][i] = yr[r];
    }
  }
#endif
}

TALVO_WIDE_CLONES
void run_last_rows(const ComplexView<> *inner, index_t nb, index_t n,
                   index_t count, const TileSink &sink) {
  bool radix2 = false;
  inner_stage_count(n, radix2);
  const index_t radix = radix2 ? 2 : 4, s = n / radix;
  Tile tiles[4];
  for (index_t q0 = 0; q0 < s && q0 < count; q0 += kTileTimes) {
    for (index_t b = 0; b < nb; ++b)
      last_rows_run(ComplexView<>{inner[b].im, inner[b].re}, q0, s, radix2, b,
                    tiles);
    for (index_t r = 0; r < radix && q0 + s * r < count; ++r) {
      const index_t t = q0 + s * r, next = t + kTileTimes;
      sink.put(t, std::min(kTileTimes, count - t),
               next < count && q0 + kTileTimes < s ? next : -1, nb, tiles[r]);
    }
  }
}

}  // namespace

namespace {
constexpr index_t kAlwaysPlain = index_t{1} << 14;
constexpr index_t kAlwaysSplit = index_t{1} << 22;
constexpr std::int64_t kUnknownCache = std::int64_t{8} << 20;

std::int64_t known(std::int64_t cache_bytes) {
  return cache_bytes > 0 ? cache_bytes : kUnknownCache;
}
}  // namespace

bool FftPlan::splits(index_t n, std::int64_t cache_bytes) {
  if (n < kAlwaysPlain) return false;
  if (n > kAlwaysSplit) return true;
  return 44 * n > known(cache_bytes) / 2;
}

bool FftPlan::rows_fit(index_t n, std::int64_t cache_bytes) {
  return kTileSeries * 16 * std::int64_t{n} <= known(cache_bytes) / 4;
}

bool FftPlan::prepare(index_t n, index_t four_step_from) {
  n_ = n;
  // The cache is asked only where its answer can matter.
  const std::int64_t cache =
      n >= kAlwaysPlain && n <= kAlwaysSplit ? largest_cache_bytes() : 0;
  const bool wanted =
      four_step_from == kByCache ? splits(n, cache) : n >= four_step_from;
  split_ = wanted && n >= kShortestSplit;
  rows_ = !split_ && n >= 4 * kTileTimes && rows_fit(n, cache);
  reads_ = rows_;
  if (!split_) {
    if (!tables_.allocate(table_size(n))) return false;
    if (n >= 4) make_table(tables_.data(), n);
    whole_ = table_at(tables_.data(), n);
    return true;
  }
  index_t log2n = 0;
  while ((index_t{1} << log2n) < n) ++log2n;
  n1_ = index_t{1} << (log2n / 2);
  n2_ = n / n1_;
  reads_ = n2_ >= kTileSeries * kColumns;
  // The n1 and n2 tables, and the first quarter of the length-n table for
  // the twiddles between the passes.
  if (!tables_.allocate(table_size(n1_) + table_size(n2_) + 2 * (n / 4)) ||
      !columns_.allocate(6 * column_block(n1_)))
    return false;
  double *t = tables_.data();
  make_table(t, n1_);
  make_table(t + table_size(n1_), n2_);
  double *wn = t + table_size(n1_) + table_size(n2_);
  make_quarter(wn, n);
  double *columns = columns_.data();
  const index_t block = column_block(n1_);
  steps_ =
      FourStep{n,
               n1_,
               n2_,
               table_at(t, n1_),
               table_at(t + table_size(n1_), n2_),
               Twiddles{wn, wn + n / 4, nullptr, nullptr, nullptr, nullptr},
               ComplexView<>{columns, columns + block},
               ComplexView<>{columns + 2 * block, columns + 3 * block},
               ComplexView<>{columns + 4 * block, columns + 5 * block}};
  double *near_re = columns + 4 * block, *near_im = near_re + block;
  for (index_t k1 = 0; k1 < n1_; ++k1)
    for (index_t c = 0; c < kColumns; ++c)
      root(steps_.wn, n / 4, c * k1, near_re[c + kColumns * k1],
           near_im[c + kColumns * k1]);
  return true;
}

namespace {

// The twiddles exp(-2pi i (c0 + c) k1 / n), c < kColumns, of row k1 of a
// column block: exp(-2pi i c0 k1 / n) from the table by quarter turns,
// times the c-th of the row's near table: two roundings each.
TALVO_INLINE void row_twiddles(const FourStep &f, index_t c0, index_t k1,
                               double *re, double *im) {
  double br, bi;
  root(f.wn, f.n / 4, c0 * k1, br, bi);
  const double *nr = f.near.re + kColumns * k1, *ni = f.near.im + kColumns * k1;
  TALVO_UNROLL(16)
  for (index_t c = 0; c < kColumns; ++c) {
    re[c] = br * nr[c] - bi * ni[c];
    im[c] = br * ni[c] + bi * nr[c];
  }
}

// The four-step passes. The input is an n1 x n2 matrix, row-major: x_t at
// t = t1 n2 + t2. Bin k = k2 n1 + k1 of the result is
//   sum_t2 exp(-2pi i t2 k2 / n2) exp(-2pi i t2 k1 / n) Y(k1, t2),
//   Y(k1, t2) = sum_t1 exp(-2pi i t1 k1 / n1) x(t1 n2 + t2),
// the column transforms Y, a twiddle, then the row transforms. A block of
// columns is copied out whole before its results go back to the same
// places, so both passes work in place in data.
//
// The passes are cloned as a whole, so that their twiddle loops compile
// for AVX2 with the stages.
//
// The column transforms of block c0, gathered into a (value (t1, c) at
// (c - c0) + kColumns t1), with b as the other array, twiddled into data.
TALVO_INLINE void column_block_forward(const FourStep &f, index_t c0,
                                       ComplexView<> a, ComplexView<> b,
                                       ComplexView<> data) {
  const index_t n1 = f.n1, n2 = f.n2;
  run_stages(a, b, n1, kColumns, f.w1);
  for (index_t k1 = 0; k1 < n1; ++k1) {
    double wr[kColumns], wi[kColumns];
    row_twiddles(f, c0, k1, wr, wi);
    const double *xr = a.re + kColumns * k1, *xi = a.im + kColumns * k1;
    double *yr = data.re + k1 * n2 + c0, *yi = data.im + k1 * n2 + c0;
    TALVO_UNROLL(16)
    for (index_t c = 0; c < kColumns; ++c) {
      yr[c] = wr[c] * xr[c] - wi[c] * xi[c];
      yi[c] = wr[c] * xi[c] + wi[c] * xr[c];
    }
  }
}

// Row k1 holds bins k2 n1 + k1: the bins first ... last of band are its k2
// from (first - k1) / n1 up to (last - k1) / n1, a band as narrow, which
// its transforms skip as the plain stages do (see stages_after() and
// inner_backward()).
TALVO_INLINE Support row_band(Support band, index_t k1, index_t n1) {
  const index_t lo = band.first > k1 ? (band.first - k1 + n1 - 1) / n1 : 0;
  const index_t hi = band.last >= k1 ? (band.last - k1) / n1 : -1;
  return Support{lo, hi};
}

TALVO_INLINE void row_transforms_forward(const FourStep &f, ComplexView<> data,
                                         ComplexView<> work, Support wanted) {
  const index_t n2 = f.n2;
  for (index_t k1 = 0; k1 < f.n1; ++k1) {
    const Support band = row_band(wanted, k1, f.n1);
    if (band.first > band.last) continue;  // no wanted bin in the row
    stages_after(ComplexView<>{data.re + k1 * n2, data.im + k1 * n2},
                 ComplexView<>{work.re + k1 * n2, work.im + k1 * n2}, n2, 1,
                 f.w2, 0, band);
  }
}

// Column block c0 of data through block a, twiddled back into data.
TALVO_INLINE void column_pass_block(const FourStep &f, index_t c0,
                                    ComplexView<> data) {
  const index_t n1 = f.n1, n2 = f.n2;
  const ComplexView<> a = f.a;
  for (index_t t1 = 0; t1 < n1; ++t1) {
    TALVO_UNROLL(16)
    for (index_t c = 0; c < kColumns; ++c) {  // short: no memmove call
      a.re[kColumns * t1 + c] = data.re[t1 * n2 + c0 + c];
      a.im[kColumns * t1 + c] = data.im[t1 * n2 + c0 + c];
    }
  }
  column_block_forward(f, c0, a, f.b, data);
}

TALVO_CLONES
void four_step_forward(const FourStep &f, ComplexView<> data,
                       ComplexView<> work, Support wanted) {
  for (index_t c0 = 0; c0 < f.n2; c0 += kColumns)
    column_pass_block(f, c0, data);
  row_transforms_forward(f, data, work, wanted);
}

TALVO_CLONES
void four_step_rows_forward(const FourStep &f, ComplexView<> data,
                            ComplexView<> work, Support wanted) {
  row_transforms_forward(f, data, work, wanted);
}

// The column pass of nb <= kTileSeries transforms at once, their inputs
// from source: for each block of kColumns columns, the tiles of times
// t1 n2 + c0 ... (zeros from count on) gathered into one block per
// transform, kept in work (nb n1 kColumns <= n values: n2 >= kTileSeries
// kColumns), then each block's column transforms into out[b]. Gathered
// into their places in out[b] instead, the pass costs the whole inverse
// 45 % more time at 2^20 points.
TALVO_CLONES
void four_step_first_rows(const FourStep &f, const TileSource &source,
                          index_t nb, index_t count, const ComplexView<> *out,
                          ComplexView<> work) {
  const index_t n1 = f.n1, n2 = f.n2, block = n1 * kColumns;
  Tile tile;
  for (index_t c0 = 0; c0 < n2; c0 += kColumns) {
    for (index_t t1 = 0; t1 < n1; ++t1) {
      const index_t t = t1 * n2 + c0;
      const index_t times =
          t < count ? std::min(kColumns, count - t) : index_t{0};
      const index_t next = t + n2 < count ? t + n2 : -1;
      if (times > 0) source.get(t, times, next, nb, tile);
      for (index_t b = 0; b < nb; ++b) {
        double *ar = work.re + b * block + kColumns * t1,
               *ai = work.im + b * block + kColumns * t1;
        TALVO_UNROLL(16)
        for (index_t c = 0; c < kColumns; ++c) {
          ar[c] = c < times ? tile.re[b][c] : 0.0;
          ai[c] = c < times ? tile.im[b][c] : 0.0;
        }
      }
    }
    for (index_t b = 0; b < nb; ++b)
      column_block_forward(
          f, c0, ComplexView<>{work.re + b * block, work.im + b * block}, f.b,
          out[b]);
  }
}

TALVO_CLONES
void four_step_backward(const FourStep &f, ComplexView<> data,
                        ComplexView<> work, ComplexView<> out, index_t count,
                        Support band) {
  const index_t n1 = f.n1, n2 = f.n2;
  const ComplexView<> a = f.a, b = f.b;
  for (index_t k1 = 0; k1 < n1; ++k1) {
    const ComplexView<> row{data.re + k1 * n2, data.im + k1 * n2};
    backward_into(row, ComplexView<>{work.re + k1 * n2, work.im + k1 * n2}, n2,
                  f.w2, row, n2, row_band(band, k1, n1));
  }
  for (index_t c0 = 0; c0 < n2; c0 += kColumns) {
    for (index_t k1 = 0; k1 < n1; ++k1) {
      double wr[kColumns], wi[kColumns];  // conjugated below
      row_twiddles(f, c0, k1, wr, wi);
      const double *xr = data.re + k1 * n2 + c0, *xi = data.im + k1 * n2 + c0;
      double *yr = a.re + kColumns * k1, *yi = a.im + kColumns * k1;
      TALVO_UNROLL(16)
      for (index_t c = 0; c < kColumns; ++c) {
        yr[c] = wr[c] * xr[c] + wi[c] * xi[c];
        yi[c] = wr[c] * xi[c] - wi[c] * xr[c];
      }
    }
    run_stages_backward(a, b, n1, kColumns, f.w1);
    // The block's values t = t1 n2 + c0 + c below count straight into out.
    for (index_t t1 = 0; t1 < n1 && t1 * n2 + c0 < count; ++t1) {
      const double *xr = a.re + kColumns * t1, *xi = a.im + kColumns * t1;
      const index_t t = t1 * n2 + c0;
      index_t c = 0;
#ifdef TALVO_HAVE_V4
      for (; c < kColumns && t + c < count; c += 4) {
        v4 re, im;
        load4(re, xr + c);
        load4(im, xi + c);
        put4_below(out, t + c, count, re, im);
      }
#endif
      for (; c < kColumns && t + c < count; ++c) put(out, t + c, xr[c], xi[c]);
    }
  }
}

}  // namespace

void FftPlan::forward(ComplexView<> data, ComplexView<> work,
                      Support wanted) const {
  if (n_ <= 1) return;
  if (split_) return four_step_forward(steps_, data, work, wanted);
  run_stages_wanted(data, work, n_, whole_, 0, wanted);
}

bool FftPlan::inner_in_other() const {
  bool radix2 = false;
  return inner_stage_count(n_, radix2) % 2 == 1;
}

void FftPlan::backward_inner(ComplexView<> data, ComplexView<> other,
                             Support support) const {
  run_inner_backward(data, other, n_, whole_, support);
}

void FftPlan::forward_rows(const TileSource &source, index_t nb, index_t count,
                           const ComplexView<> *out, ComplexView<> work) const {
  if (split_) return four_step_first_rows(steps_, source, nb, count, out, work);
  run_first_rows(source, nb, n_, whole_, count, out);
}

void FftPlan::forward_rest(ComplexView<> data, ComplexView<> work,
                           Support wanted) const {
  if (split_) return four_step_rows_forward(steps_, data, work, wanted);
  run_stages_wanted(data, work, n_, whole_, 1, wanted);
}

void FftPlan::backward_rows(const ComplexView<> *inner, index_t nb,
                            index_t count, const TileSink &sink) const {
  run_last_rows(inner, nb, n_, count, sink);
}

void FftPlan::backward(ComplexView<> data, ComplexView<> work,
                       ComplexView<> out, index_t count,
                       Support support) const {
  if (count < 1) return;
  if (n_ <= 1) {
    const bool zero = support.first > 0 || support.last < 0;
    return put(out, 0, zero ? 0.0 : data.re[0], zero ? 0.0 : data.im[0]);
  }
  if (split_)
    return four_step_backward(steps_, data, work, out, count, support);
  run_backward_into(data, work, n_, whole_, out, count, support);
}

}  // namespace talvo
