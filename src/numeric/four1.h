// The exported FFT, four1: in-place radix-2 on an interleaved one-based
// array. The engine has its own FFT (fft_plan.h).
#ifndef TALVO_NUMERIC_FOUR1_H
#define TALVO_NUMERIC_FOUR1_H

#include <cstddef>

namespace talvo {

// The transform of the exported four1, with a 64-bit point count so that
// 2 * npoints never wraps. data[1 ... 2 npoints] holds npoints complex
// values, real part first; data[0] is not touched.
//   X_j = sum_k x_k exp(sign 2 pi i j k / npoints), unscaled.
void fft_radix2(double *data, std::size_t npoints, int sign);

}  // namespace talvo

#endif
