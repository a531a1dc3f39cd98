// The rules for non-finite values: when a spectrum, times a finite factor,
// makes the whole transform back non-finite. A non-finite product anywhere,
// even where the wavelet is 0 (0 * inf), makes every value of the inverse
// FFT non-finite, so the engine writes NaN over such a result at once
// rather than transform it.
// (src/wavelet/, the transform: it builds on ../numeric/ and includes
// nothing of the statistics in ../analysis/ or of the host.)
#ifndef TALVO_WAVELET_NONFINITE_H
#define TALVO_WAVELET_NONFINITE_H

#include "../numeric/arrays.h"
#include "../numeric/fft_plan.h"

namespace talvo {

// A spectrum multiplied by any finite factor f stays finite exactly when
// all its values are finite and f times its largest component does not
// overflow.
struct Extent {
  bool finite;
  double largest;
};

Extent extent_of(ComplexView<> z, index_t nfft);

// Whether factor times the spectrum of extent e holds a non-finite value.
bool poisons(const Extent &e, double factor);

// Sum of squares of a complex series of n values: finite exactly when
// every value is finite and no square overflows. Summed in the order in
// which the first pass of the plan's forward_rows() meets the values, so
// that a caller that feeds that pass from its own layout (see
// rows_to_first_stage()) forms the same sum.
double energy(ComplexView<> z, index_t n, const FftPlan &plan);

// Whether a column of n values, of energy column_energy, is bounded so
// that no bin of its spectrum times f0 can leave the range of doubles
// (then it cannot poison its transform, whatever its spectrum holds).
bool column_bounded(double column_energy, index_t n, double f0);

// Whether the spectrum of a column of n values, of energy column_energy,
// poisons its transform under the factor f0.
bool column_poisons(double column_energy, index_t n, double f0,
                    ComplexView<> spectrum, index_t nfft);

}  // namespace talvo

#endif
