// The transform engine under every public transform.
//
// Forward: one FFT of the padded series, then per scale the product with
// the scaled Morlet spectrum over the bins where it is not exactly zero,
// and one inverse FFT. Inverse: by linearity the transform of a column
// re + i im is one complex FFT, and because the reconstruction sums over
// scales, the products are summed in the frequency domain and brought back
// with a single inverse FFT per call.
//
// Scales go in blocks of kBlock, so that the time-major coefficients (each
// time point's scales side by side) are read and written a cache line at a
// time. Scratch: the FFT plan, kBlock + 2 spectra of nfft complex values.
#ifndef TALVO_WAVELET_ENGINE_H
#define TALVO_WAVELET_ENGINE_H

#include "../numeric/arrays.h"

namespace talvo {

// The scales and the normalisation: scales[0 ... count-1].
struct Grid {
  double dt;
  double omega0;
  const double *scales;
  index_t count;
  int power;
};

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
// z + 2 n j on. The forward engine writes whole columns and notes in
// *finite whether every value it wrote is finite.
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

// A complex series: value t (from 0) at re[t * stride], im[t * stride].
struct Series {
  double *re, *im;
  index_t stride;
};

// Divides the inverse's sum over scales, bin by bin, by the response of a
// power-1 forward transform followed by the inverse (power 1) over every
// scale of grid, all of them also when fewer columns are summed: for a bin
// of angular frequency w, (2 pi / dt) sum_j sqrt(a_j / s_j) psi(a_j w)^2,
// with a_j = s_j omega0 / 2 pi. The reconstruction of a real series x is
// then x's content on the positive frequencies with unit gain, so that
// 2 Re(rec) gives x back within the grid. Where the response is below
// floor times its largest value it is taken as that, so that frequencies
// the grid hardly sees are attenuated rather than amplified without bound.
struct Equaliser {
  const Grid *grid;
  double floor;
};

// x[0 ... n-1] transformed at every scale of the grid into out. False
// after an allocation failure; out then holds NaN.
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    FlatRows<double> out);
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    MatrixRows<double> out);

// rec = sum_j scales[j]^(-power/2) T_j[column j] from the coefficients in.
// False after an allocation failure; rec then holds NaN.
bool inverse_engine(FlatRows<const double> in, index_t n, const Grid &grid,
                    Series rec);
bool inverse_engine(MatrixRows<const double> in, index_t n, const Grid &grid,
                    Series rec);

// The same on R's own matrices. The forward writes every column of out;
// the inverse reads only the grid's columns and, with an equaliser,
// divides by the whole grid's response before its inverse FFT.
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    ComplexColumns out);
bool inverse_engine(WeightedColumns in, index_t n, const Grid &grid,
                    Series rec, const Equaliser *equaliser);

}  // namespace talvo

#endif
