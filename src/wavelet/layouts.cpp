#include "layouts.h"

#include <algorithm>
#include <type_traits>

#include "../numeric/simd.h"

namespace talvo {
namespace {

// Moving a block of scales between time-major rows (scale values side by
// side) and one series per scale: four time points of four scales at a
// time through 4 x 4 transposes.
#ifdef TALVO_HAVE_V4
static_assert(kBlock % 4 == 0, "a full block is whole fours of scales");

// rows[i][half + b] -> col[half + b][t + i], i, b < 4.
TALVO_INLINE void gather_four(const double *const *rows, double *const *col,
                              index_t t, index_t half) {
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

// col[half + b][t + i] -> rows[i][half + b], the other way.
TALVO_INLINE void scatter_four(const double *const *col, double *const *rows,
                               index_t t, index_t half) {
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

// Scales 0 ... wide-1 (wide a multiple of 4, at most kBlock) of the four
// rows, to the series at times t ... t + 3 when kToSeries and back from
// them otherwise; the loop's bound is kBlock, so that it unrolls.
template <bool kToSeries, class Row, class Col>
TALVO_INLINE void move_fours(const Row *rows, Col *const *col, index_t t,
                             index_t wide) {
  for (index_t half = 0; half < kBlock; half += 4) {
    if (half >= wide) break;
    if constexpr (kToSeries)
      gather_four(rows, col, t, half);
    else
      scatter_four(col, rows, t, half);
  }
}

TALVO_CLONES
void gather_rows(const double *const *rows, double *const *col, index_t t,
                 index_t wide) {
  move_fours<true>(rows, col, t, wide);
}
TALVO_CLONES
void scatter_rows(const double *const *col, double *const *rows, index_t t,
                  index_t wide) {
  move_fours<false>(rows, col, t, wide);
}
#endif

// One value between a row's place and time t of a series, either way.
template <bool kToSeries, class Row>
TALVO_INLINE void move_value(Row re, Row im, const ComplexView<> &col,
                             index_t t) {
  if constexpr (kToSeries) {
    col.re[t] = *re;
    col.im[t] = *im;
  } else {
    *re = col.re[t];
    *im = col.im[t];
  }
}

// The moves for any layout of rows (re_row, im_row), to the series when
// kToSeries and back from them otherwise: one loop for both ways. The
// block's whole fours of scales go four time points at a time; the scales
// after them, and the times after the last four, value by value.
template <bool kToSeries, class Rows>
void move_block(Rows rows, index_t n, index_t j0, index_t nb,
                const ComplexView<> *col) {
  using Row = decltype(rows.re_row(0));
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  const index_t wide = nb - nb % 4;
  if (wide > 0) {
    double *cre[kBlock], *cim[kBlock];
    for (index_t b = 0; b < wide; ++b) cre[b] = col[b].re, cim[b] = col[b].im;
    for (; t + 4 <= n; t += 4) {
      Row re[4], im[4];
      TALVO_UNROLL(4)
      for (int i = 0; i < 4; ++i)
        re[i] = rows.re_row(t + i) + j0, im[i] = rows.im_row(t + i) + j0;
      if constexpr (kToSeries) {
        gather_rows(re, cre, t, wide);
        gather_rows(im, cim, t, wide);
      } else {
        scatter_rows(cre, re, t, wide);
        scatter_rows(cim, im, t, wide);
      }
      for (int i = 0; i < 4; ++i)
        for (index_t b = wide; b < nb; ++b)
          move_value<kToSeries>(re[i] + b, im[i] + b, col[b], t + i);
    }
  }
#endif
  for (; t < n; ++t) {
    const Row re = rows.re_row(t) + j0, im = rows.im_row(t) + j0;
    for (index_t b = 0; b < nb; ++b)
      move_value<kToSeries>(re + b, im + b, col[b], t);
  }
}

// A block's values in the time-major arrays are a stride of J doubles apart
// from one time to the next, beyond the reach of the hardware's prefetchers:
// the four times from t on are asked for kRowsAhead times before they are
// moved. Only the cache line that holds the last of each row's values in
// the block (at last) is asked for. A row's values need not start a line,
// and then its first line is the last line of the block before, moved in
// the pass just done (all but the first block of a call): still in the
// cache where that pass's rows fit in it, as at 1000 points, where asking
// for it as well doubled the requests and cost 3-6 % of the forward
// transform on 97 scales; at 2^18 points the single request was no
// slower. Asked for 8, 16 or 32 times ahead, the rows took the same time
// at 4096 points on 97 scales. The one-based matrices' rows come from
// their row table, which ends with the series: not asked for there.
constexpr index_t kRowsAhead = 16;
template <bool kWrite, class T>
TALVO_INLINE void prefetch_rows(FlatRows<T> rows, index_t last, index_t t) {
  TALVO_UNROLL(4)
  for (int k = 0; k < 4; ++k) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(
        ((t + k) * rows.J + last) * sizeof(double));
    prefetch<kWrite>(rows.re, at);
    prefetch<kWrite>(rows.im, at);
  }
}
template <bool kWrite, class T>
TALVO_INLINE void prefetch_rows(MatrixRows<T>, index_t, index_t) {}

// Time t + i of the block's scales from ... to - 1, value by value.
template <bool kToRows, class Rows, class TileRef>
TALVO_INLINE void move_tile_values(Rows rows, index_t j0, index_t t, index_t i,
                                   index_t from, index_t to, TileRef &tile) {
  const auto re = rows.re_row(t + i) + j0, im = rows.im_row(t + i) + j0;
  for (index_t b = from; b < to; ++b) {
    if constexpr (kToRows) {
      re[b] = tile.re[b][i];
      im[b] = tile.im[b][i];
    } else {
      tile.re[b][i] = re[b];
      tile.im[b][i] = im[b];
    }
  }
}

// A tile of the FFT's last stage into rows (kToRows), or rows into a tile
// for its first: times t ... t + times - 1 of the block's scales, from
// its first on at rows.re_row(t) + j0. Four times of each whole four of
// the block's scales at a time through a 4 x 4 transpose for each part,
// each row's four values in one load or store; the scales after the last
// whole four, and the times after the last four, value by value.
//
// The rows kRowsAhead times ahead are asked for as each four are moved:
// the tile's own, then those of the tile that follows in its run, from
// next (none where next < 0).
template <bool kToRows, class Rows, class TileRef>
TALVO_INLINE void move_tile(Rows rows, index_t j0, index_t t, index_t times,
                            [[maybe_unused]] index_t next, index_t nb,
                            TileRef &tile) {
  index_t i = 0;
#ifdef TALVO_HAVE_V4
  using Row = decltype(rows.re_row(0));
  using Series = std::remove_reference_t<decltype(tile.re[0][0])>;
  const index_t wide = nb - nb % 4;
  const index_t last = j0 + nb - 1;
  Series *tre[kBlock], *tim[kBlock];
  for (index_t b = 0; b < wide; ++b) tre[b] = tile.re[b], tim[b] = tile.im[b];
  for (; wide > 0 && i + 4 <= times; i += 4) {
    const index_t ahead = i + kRowsAhead;
    if (ahead < times)
      prefetch_rows<kToRows>(rows, last, t + ahead);
    else if (next >= 0)
      prefetch_rows<kToRows>(rows, last, next + (ahead - times));
    Row re[4], im[4];
    TALVO_UNROLL(4)
    for (int k = 0; k < 4; ++k)
      re[k] = rows.re_row(t + i + k) + j0, im[k] = rows.im_row(t + i + k) + j0;
    move_fours<!kToRows>(re, tre, i, wide);
    move_fours<!kToRows>(im, tim, i, wide);
    for (index_t k = 0; k < 4; ++k)
      move_tile_values<kToRows>(rows, j0, t, i + k, wide, nb, tile);
  }
#endif
  for (; i < times; ++i) move_tile_values<kToRows>(rows, j0, t, i, 0, nb, tile);
}

// move_tile() into rows for each layout, cloned (AVX-512 too).
TALVO_WIDE_CLONES
void put_tile_into(FlatRows<double> rows, index_t j0, index_t t, index_t times,
                   index_t next, index_t nb, const Tile &tile) {
  move_tile<true>(rows, j0, t, times, next, nb, tile);
}
TALVO_WIDE_CLONES
void put_tile_into(MatrixRows<double> rows, index_t j0, index_t t,
                   index_t times, index_t next, index_t nb, const Tile &tile) {
  move_tile<true>(rows, j0, t, times, next, nb, tile);
}

template <class Rows>
class RowsSink final : public TileSink {
 public:
  RowsSink(Rows rows, index_t j0) : rows_(rows), j0_(j0) {}
  void put(index_t t, index_t times, index_t next, index_t nb,
           const Tile &tile) const override {
    put_tile_into(rows_, j0_, t, times, next, nb, tile);
  }

 private:
  Rows rows_;
  index_t j0_;
};

// Times t ... t + times - 1 of the block's scales from the rows into a
// tile, and each value's square, in the order of times, into sums[b].
template <class Rows>
TALVO_INLINE void get_tile(Rows rows, index_t j0, index_t t, index_t times,
                           index_t next, index_t nb, Tile &tile, double *sums) {
  move_tile<false>(rows, j0, t, times, next, nb, tile);
  for (index_t b = 0; b < nb; ++b) {
    double s = sums[b];
    for (index_t i = 0; i < times; ++i)
      s += tile.re[b][i] * tile.re[b][i] + tile.im[b][i] * tile.im[b][i];
    sums[b] = s;
  }
}

// get_tile() for each layout of rows, cloned (AVX-512 too).
TALVO_WIDE_CLONES
void get_tile_from(FlatRows<const double> rows, index_t j0, index_t t,
                   index_t times, index_t next, index_t nb, Tile &tile,
                   double *sums) {
  get_tile(rows, j0, t, times, next, nb, tile, sums);
}
TALVO_WIDE_CLONES
void get_tile_from(MatrixRows<const double> rows, index_t j0, index_t t,
                   index_t times, index_t next, index_t nb, Tile &tile,
                   double *sums) {
  get_tile(rows, j0, t, times, next, nb, tile, sums);
}

// The rows as the first FFT pass takes them, the squares of each scale's
// values summed as they pass.
template <class Rows>
class RowsSource final : public TileSource {
 public:
  RowsSource(Rows rows, index_t j0, double *sums)
      : rows_(rows), j0_(j0), sums_(sums) {}
  void get(index_t t, index_t times, index_t next, index_t nb,
           Tile &tile) const override {
    get_tile_from(rows_, j0_, t, times, next, nb, tile, sums_);
  }

 private:
  Rows rows_;
  index_t j0_;
  double *sums_;
};

template <class Rows>
void first_stage_from(const FftPlan &plan, Rows in, index_t n, index_t j0,
                      index_t nb, const ComplexView<> *out, ComplexView<> work,
                      double *energies) {
  for (index_t b = 0; b < nb; ++b) energies[b] = 0.0;
  plan.forward_rows(RowsSource<Rows>(in, j0, energies), nb, n, out, work);
}

template <class Rows>
void fill_rows(Rows out, index_t n, index_t count) {
  for (index_t t = 0; t < n; ++t) {
    fill_nan(out.re_row(t), count);
    fill_nan(out.im_row(t), count);
  }
}

// v * 0 is NaN exactly when v is not finite, so the sum of such products
// says whether every value is.
TALVO_CLONES
double finite_probe(ComplexView<> z, index_t n) {
  double probe = 0.0;
  for (index_t t = 0; t < n; ++t)
    probe += z.re[t * z.step] * 0.0 + z.im[t * z.step] * 0.0;
  return probe;
}

// A column of R's matrix, times w, into a split series; a value whose mask
// entry is not 1 (R's TRUE) becomes 0. The probe (see finite_probe) covers
// every value read, masked or not.
TALVO_CLONES
double gather_column(const double *v, bool complex, const int *mask, double w,
                     index_t n, ComplexView<> col) {
  double probe = 0.0;
  if (complex) {
    for (index_t t = 0; t < n; ++t) {
      const double re = v[2 * t], im = v[2 * t + 1];
      probe += re * 0.0 + im * 0.0;
      const bool keep = mask == nullptr || mask[t] == 1;
      col.re[t] = keep ? re * w : 0.0;
      col.im[t] = keep ? im * w : 0.0;
    }
  } else {
    for (index_t t = 0; t < n; ++t) {
      probe += v[t] * 0.0;
      const bool keep = mask == nullptr || mask[t] == 1;
      col.re[t] = keep ? v[t] * w : 0.0;
      col.im[t] = 0.0;
    }
  }
  return probe;
}

}  // namespace

void rows_to_series(FlatRows<const double> in, index_t n, index_t j0,
                    index_t nb, const ComplexView<> *col) {
  move_block<true>(in, n, j0, nb, col);
}
void rows_to_series(MatrixRows<const double> in, index_t n, index_t j0,
                    index_t nb, const ComplexView<> *col) {
  move_block<true>(in, n, j0, nb, col);
}

void rows_to_series(WeightedColumns in, index_t n, index_t j0, index_t nb,
                    const ComplexView<> *col) {
  for (index_t b = 0; b < nb; ++b) {
    const index_t c = in.column == nullptr ? j0 + b : in.column[j0 + b] - 1;
    const double *v = in.values + (in.complex ? 2 : 1) * n * c;
    const int *mask = in.mask == nullptr ? nullptr : in.mask + n * c;
    const double w = in.weight == nullptr ? 1.0 : in.weight[c];
    if (!(gather_column(v, in.complex, mask, w, n, col[b]) == 0.0))
      *in.finite = false;
  }
}

void series_to_rows(const ComplexView<> *col, index_t n, index_t j0, index_t nb,
                    FlatRows<double> out) {
  move_block<false>(out, n, j0, nb, col);
}
void series_to_rows(const ComplexView<> *col, index_t n, index_t j0, index_t nb,
                    MatrixRows<double> out) {
  move_block<false>(out, n, j0, nb, col);
}

void rows_from_inner(const FftPlan &plan, const ComplexView<> *inner,
                     index_t n, index_t j0, index_t nb, FlatRows<double> out) {
  plan.backward_rows(inner, nb, n, RowsSink<FlatRows<double>>(out, j0));
}
void rows_from_inner(const FftPlan &plan, const ComplexView<> *inner,
                     index_t n, index_t j0, index_t nb,
                     MatrixRows<double> out) {
  plan.backward_rows(inner, nb, n, RowsSink<MatrixRows<double>>(out, j0));
}

void rows_to_first_stage(const FftPlan &plan, FlatRows<const double> in,
                         index_t n, index_t j0, index_t nb,
                         const ComplexView<> *out, ComplexView<> work,
                         double *energies) {
  first_stage_from(plan, in, n, j0, nb, out, work, energies);
}
void rows_to_first_stage(const FftPlan &plan, MatrixRows<const double> in,
                         index_t n, index_t j0, index_t nb,
                         const ComplexView<> *out, ComplexView<> work,
                         double *energies) {
  first_stage_from(plan, in, n, j0, nb, out, work, energies);
}

bool all_finite(ComplexView<> column, index_t n) {
  return finite_probe(column, n) == 0.0;
}

void fill_nan(FlatRows<double> out, index_t n, index_t count) {
  fill_rows(out, n, count);
}
void fill_nan(MatrixRows<double> out, index_t n, index_t count) {
  fill_rows(out, n, count);
}

void fill_nan(ComplexColumns out, index_t n, index_t count) {
  fill_nan(out.z, 2 * n * count);
  *out.finite = false;
}

}  // namespace talvo
