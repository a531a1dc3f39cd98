#include "layouts.h"

#include <algorithm>
#include <limits>

#include "../numeric/simd.h"

namespace talvo {
namespace {

// Moving a block of kBlock scales between time-major rows (scale values
// side by side) and one series per scale. Full blocks go four time points
// at a time through 4 x 4 transposes; the rest value by value.
#ifdef TALVO_HAVE_V4
// rows[i][j0 + b] -> col[b][t + i], i < 4, b < kBlock.
TALVO_CLONES
void gather_rows(const double *const *rows, double *const *col, index_t t) {
  for (index_t half = 0; half < kBlock; half += 4) {
    v4 r0 = load4(rows[0] + half), r1 = load4(rows[1] + half),
       r2 = load4(rows[2] + half), r3 = load4(rows[3] + half);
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
    v4 r0 = load4(col[half] + t), r1 = load4(col[half + 1] + t),
       r2 = load4(col[half + 2] + t), r3 = load4(col[half + 3] + t);
    transpose4(r0, r1, r2, r3);
    store4(rows[0] + half, r0);
    store4(rows[1] + half, r1);
    store4(rows[2] + half, r2);
    store4(rows[3] + half, r3);
  }
}
#endif

// The moves for any layout of rows (re_row, im_row), to the series when
// kToSeries and back from them otherwise: one loop for both ways.
template <bool kToSeries, class Rows>
void move_block(Rows rows, index_t n, index_t j0, index_t nb,
                const Split *col) {
  using Row = decltype(rows.re_row(0));
  index_t t = 0;
#ifdef TALVO_HAVE_V4
  if (nb == kBlock) {
    double *cre[kBlock], *cim[kBlock];
    for (index_t b = 0; b < kBlock; ++b) cre[b] = col[b].re, cim[b] = col[b].im;
    for (; t + 4 <= n; t += 4) {
      Row re[4], im[4];
      for (int i = 0; i < 4; ++i)
        re[i] = rows.re_row(t + i) + j0, im[i] = rows.im_row(t + i) + j0;
      if constexpr (kToSeries) {
        gather_rows(re, cre, t);
        gather_rows(im, cim, t);
      } else {
        scatter_rows(cre, re, t);
        scatter_rows(cim, im, t);
      }
    }
  }
#endif
  for (; t < n; ++t) {
    const Row re = rows.re_row(t) + j0, im = rows.im_row(t) + j0;
    for (index_t b = 0; b < nb; ++b) {
      if constexpr (kToSeries) {
        col[b].re[t] = re[b];
        col[b].im[t] = im[b];
      } else {
        re[b] = col[b].re[t];
        im[b] = col[b].im[t];
      }
    }
  }
}

template <class Rows>
void fill_nan_rows(Rows out, index_t n, index_t count) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (index_t t = 0; t < n; ++t) {
    std::fill(out.re_row(t), out.re_row(t) + count, kNaN);
    std::fill(out.im_row(t), out.im_row(t) + count, kNaN);
  }
}

}  // namespace

void rows_to_series(FlatRows<const double> in, index_t n, index_t j0,
                    index_t nb, const Split *col) {
  move_block<true>(in, n, j0, nb, col);
}
void rows_to_series(MatrixRows<const double> in, index_t n, index_t j0,
                    index_t nb, const Split *col) {
  move_block<true>(in, n, j0, nb, col);
}

void series_to_rows(const Split *col, index_t n, index_t j0, index_t nb,
                    FlatRows<double> out) {
  move_block<false>(out, n, j0, nb, col);
}
void series_to_rows(const Split *col, index_t n, index_t j0, index_t nb,
                    MatrixRows<double> out) {
  move_block<false>(out, n, j0, nb, col);
}

void fill_rows_nan(FlatRows<double> out, index_t n, index_t count) {
  fill_nan_rows(out, n, count);
}
void fill_rows_nan(MatrixRows<double> out, index_t n, index_t count) {
  fill_nan_rows(out, n, count);
}

}  // namespace talvo
