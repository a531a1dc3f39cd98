// Wavelet power binned in time for a picture: a transform of 2^18 points
// drawn on a device 1000 pixels wide needs one value per pixel, not 262
// per pixel, and its power may lie beyond the range of doubles once
// squared.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_AGGREGATE_H
#define TALVO_ANALYSIS_AGGREGATE_H

#include "../numeric/arrays.h"

namespace talvo {

// z: an n x J complex matrix, column-major, each value as its real part
// followed by its imaginary part (value (t, j) at z[2 (j n + t)]).
// out (bins x J, column-major) := log10 of the mean of |z|^2 over the rows
// floor(b n / bins) ... floor((b + 1) n / bins) - 1 of bin b, formed as
// 2 log10(m) + log10(mean((|z| / m)^2)) with m the bin's largest |part|,
// so that no square overflows: -Inf for a bin of zeros, NaN for one that
// holds a value that is not finite. 1 <= bins <= n.
void binned_log_power(const double *z, index_t n, index_t J, index_t bins,
                      double *out);

}  // namespace talvo

#endif
