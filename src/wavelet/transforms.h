// What the transforms share besides the engine: the FFT length and the
// dyadic grid (transforms.cpp, beside the exported cwt and invcwt).
#ifndef TALVO_WAVELET_TRANSFORMS_H
#define TALVO_WAVELET_TRANSFORMS_H

#include "../numeric/arrays.h"

namespace talvo {

// The FFT length for n samples: the smallest power of two >= n, and at
// least 2.
index_t padded_length(index_t n);

// The dyadic grid s_j = exp(ln 2 ((j - 1) / voices)) smin, j = 1 ... count,
// into list[0 ... count-1].
void dyadic_scales(double *list, index_t count, double smin, int voices);

// J = octaves * voices + 1 scales, in 64 bits; a negative count (outside
// the contract) means no scales at all.
index_t grid_size(int octaves, int voices);

// Writes quiet NaN over v[from ... to].
void fill_nan(double *v, index_t from, index_t to);

}  // namespace talvo

#endif
