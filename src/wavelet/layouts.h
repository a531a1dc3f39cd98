// Where the engine finds coefficients and puts results: the layouts of the
// callers' arrays, and the moves of a block of scales between a layout and
// one contiguous series per scale (the SIMD block transposes).
//
// The engine's block loops are written once for any layout; a layout
// brings its own rows_to_series, series_to_rows and fill_rows_nan
// overloads, and nothing else.
#ifndef TALVO_WAVELET_LAYOUTS_H
#define TALVO_WAVELET_LAYOUTS_H

#include "../numeric/arrays.h"
#include "../numeric/fft_plan.h"

namespace talvo {

// Scales per block: eight doubles, one cache line of a time-major row.
constexpr index_t kBlock = 8;

// Coefficients whose scales lie side by side: time t (from 0) has its real
// parts at re_row(t)[j] and its imaginary parts at im_row(t)[j].
template <class T>
struct FlatRows {  // two time-major arrays of n * J values
  T *re, *im;
  index_t J;
  T *re_row(index_t t) const { return re + t * J; }
  T *im_row(index_t t) const { return im + t * J; }
};

template <class T>
struct MatrixRows {  // a one-based coefficient matrix: rows 2t+1, 2t+2
  T *const *m;
  T *re_row(index_t t) const { return m[2 * t + 1] + 1; }
  T *im_row(index_t t) const { return m[2 * t + 2] + 1; }
};

// A complex series: value t (from 0) at re[t * stride], im[t * stride].
struct Series {
  double *re, *im;
  index_t stride;
};

// Scales j0 ... j0 + nb - 1 (nb <= kBlock) of times 0 ... n-1 into
// col[b].re[t], col[b].im[t].
void rows_to_series(FlatRows<const double> in, index_t n, index_t j0,
                    index_t nb, const Split *col);
void rows_to_series(MatrixRows<const double> in, index_t n, index_t j0,
                    index_t nb, const Split *col);

// The other way: col[b][t] to scale j0 + b at time t.
void series_to_rows(const Split *col, index_t n, index_t j0, index_t nb,
                    FlatRows<double> out);
void series_to_rows(const Split *col, index_t n, index_t j0, index_t nb,
                    MatrixRows<double> out);

// Quiet NaN over scales 0 ... count-1 of times 0 ... n-1.
void fill_rows_nan(FlatRows<double> out, index_t n, index_t count);
void fill_rows_nan(MatrixRows<double> out, index_t n, index_t count);

}  // namespace talvo

#endif
