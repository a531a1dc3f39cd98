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

// A complex series: value t (from 0) at re[t * stride], im[t * stride].
struct Series {
  double *re, *im;
  index_t stride;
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

}  // namespace talvo

#endif
