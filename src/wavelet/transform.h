// The wavelet transforms behind the exported cwt, invcwt and the host
// entries. Counts are 64-bit so that no 2 n or n J product is formed in 32
// bits. Each returns false after an allocation failure, when its message
// has been printed and its whole output range holds quiet NaN.
#ifndef TALVO_WAVELET_TRANSFORM_H
#define TALVO_WAVELET_TRANSFORM_H

#include "../numeric/arrays.h"

namespace talvo {

// The FFT length for n samples: the smallest power of two >= n, and at
// least 2.
index_t padded_length(index_t n);

// Angular frequency of bin j of an nfft-point FFT with sampling interval
// dt. Bins 0 ... nfft/2 - 1 are zero and positive, nfft/2 (Nyquist) ...
// nfft - 1 negative.
double bin_frequency(index_t j, index_t nfft, double dt);

// The dyadic grid s_j = exp(ln 2 ((j - 1) / voices)) smin, j = 1 ... count,
// into list[1 ... count].
void dyadic_scales(double *list, index_t count, double smin, int voices);

// Morlet transform of x[1 ... n] at scales[1 ... nscales] into coef rows
// [1, 2n], columns [1, nscales].
bool forward_cwt(const double *x, index_t n, double dt, double omega0,
                 const double *scales, index_t nscales, double *const *coef,
                 int power);

// Reconstruction rec[1 ... 2n] = sum_i scales[i]^(-power/2) T_i[column i].
bool inverse_cwt(const double *const *coef, index_t n, double dt,
                 double omega0, const double *scales, index_t nscales,
                 double *rec, int power);

// Writes quiet NaN over v[from ... to].
void fill_nan(double *v, index_t from, index_t to);

}  // namespace talvo

#endif
