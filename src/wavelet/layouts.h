// Where the engine finds coefficients and puts results: the layouts of the
// callers' arrays, and the moves of a block of scales between a layout and
// one contiguous series per scale (the SIMD block transposes).
//
// The engine's block loops are written once for any layout; a layout
// brings its own rows_to_series, series_to_rows and fill_nan overloads, and
// nothing else.
// (src/wavelet/, the transform: it builds on ../numeric/ and includes
// nothing of the statistics in ../analysis/ or of the host.)
#ifndef TALVO_WAVELET_LAYOUTS_H
#define TALVO_WAVELET_LAYOUTS_H

#include "../numeric/arrays.h"
#include "../numeric/fft_plan.h"

namespace talvo {

// Scales per block: eight doubles, one cache line of a time-major row
// (see block_size()).
constexpr index_t kBlock = 8;
static_assert(kBlock <= kTileSeries, "a block's rows fit in one tile");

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

// Coefficients as R holds a complex matrix: column-major, each value an
// interleaved (re, im) pair, so that scale j (from 0) is the n pairs from
// z + 2 n j on. The forward engine writes whole columns, each straight
// from its FFT's last stage, and notes in *finite whether every value it
// wrote is finite.
struct ComplexColumns {
  double *z;
  index_t n;
  bool *finite;
};

// Columns of an n x J matrix as R holds it, read while a block is
// gathered: complex (interleaved pairs) or real (imaginary part 0). Engine
// column b (the grid's scale b) is matrix column column[b], counted from 1
// as R counts (column b + 1 when column is null); matrix column c (from 1)
// is multiplied by weight[c - 1] where weight is not null, and a value
// whose entry in mask (an n x J integer matrix, column-major, as R holds a
// logical one) is not 1 counts as 0. Only the grid's columns are read;
// every value read, masked or not, must be finite, and *finite says
// whether it was.
struct WeightedColumns {
  const double *values;
  bool complex;
  index_t n;
  const int *column;
  const double *weight;
  const int *mask;
  bool *finite;
};

// Scales per block for a layout, for n times of J scales. The time-major
// layouts go a cache line of scales at a time, or half a line where all
// the rows take at most kSmallRows bytes. Those rows stay in the cache
// from one block to the next, so that the half lines cost little (blocks
// of four against eight: 1-7 % more time at 1000 and 4096 points on 13
// scales, 0-4 % on 97; further out, 16 % more for the inverse at 16384
// points on 97), and the four spectra fewer (of ten and a half) are that
// much less scratch for a call to fault in: a fresh process's call at
// 1000 and 4096 points on 13 scales took 20 % less time.
// At 1000 points the scratch then also stays below the 128 KiB from which
// glibc's malloc gives a block a mapping of its own, undone when it is
// freed, so that a second call finds its scratch faulted in already (30
// microseconds instead of 80). R's column-major matrices hold each
// scale's series in one piece, so they go one scale at a time, which needs
// the least scratch (three and a half spectra instead of ten and a half)
// and costs no extra pass.
constexpr index_t kSmallRows = index_t{1} << 20;
template <class Layout>
constexpr index_t block_size(index_t n, index_t J) {
  return n <= kSmallRows / 16 / (J > 0 ? J : 1) ? kBlock / 2 : kBlock;
}
template <>
constexpr index_t block_size<ComplexColumns>(index_t, index_t) {
  return 1;
}
template <>
constexpr index_t block_size<WeightedColumns>(index_t, index_t) {
  return 1;
}

// Column j of R's matrix, and whether its n values are all finite.
inline ComplexView<> column_view(ComplexColumns out, index_t j) {
  return interleaved_columns(out.z, out.n).column_of(j);
}
bool all_finite(ComplexView<> column, index_t n);

// Scales j0 ... j0 + nb - 1 (nb <= kBlock) of times 0 ... n-1 into
// col[b].re[t], col[b].im[t].
void rows_to_series(FlatRows<const double> in, index_t n, index_t j0,
                    index_t nb, const ComplexView<> *col);
void rows_to_series(MatrixRows<const double> in, index_t n, index_t j0,
                    index_t nb, const ComplexView<> *col);
void rows_to_series(WeightedColumns in, index_t n, index_t j0, index_t nb,
                    const ComplexView<> *col);

// The other way: col[b][t] to scale j0 + b at time t.
void series_to_rows(const ComplexView<> *col, index_t n, index_t j0, index_t nb,
                    FlatRows<double> out);
void series_to_rows(const ComplexView<> *col, index_t n, index_t j0, index_t nb,
                    MatrixRows<double> out);

// The last stage of the backward FFTs of scales j0 ... j0 + nb - 1
// (nb <= kBlock) straight into the rows, times 0 ... n-1: inner[b] holds
// scale j0 + b's spectrum after every other stage (see
// FftPlan::backward_rows(), which the plan must offer).
void rows_from_inner(const FftPlan &plan, const ComplexView<> *inner,
                     index_t n, index_t j0, index_t nb, FlatRows<double> out);
void rows_from_inner(const FftPlan &plan, const ComplexView<> *inner,
                     index_t n, index_t j0, index_t nb, MatrixRows<double> out);

// The other way for the inverse: the first pass of the forward FFTs of
// scales j0 ... j0 + nb - 1 (nb <= kBlock) straight from the rows, times
// 0 ... n-1 and zeros after them, into out[b], with work as its scratch
// (see FftPlan::forward_rows(), which the plan must offer), and the
// energy of each scale's n values, as energy() sums them, into
// energies[b].
void rows_to_first_stage(const FftPlan &plan, FlatRows<const double> in,
                         index_t n, index_t j0, index_t nb,
                         const ComplexView<> *out, ComplexView<> work,
                         double *energies);
void rows_to_first_stage(const FftPlan &plan, MatrixRows<const double> in,
                         index_t n, index_t j0, index_t nb,
                         const ComplexView<> *out, ComplexView<> work,
                         double *energies);

// Quiet NaN over scales 0 ... count-1 of times 0 ... n-1.
void fill_nan(FlatRows<double> out, index_t n, index_t count);
void fill_nan(MatrixRows<double> out, index_t n, index_t count);
void fill_nan(ComplexColumns out, index_t n, index_t count);

}  // namespace talvo

#endif
