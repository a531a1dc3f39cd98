// Fourier phase-randomised surrogates (Theiler, Eubank, Longtin, Galdrikian
// and Farmer 1992, "Testing for nonlinearity in time series: the method of
// surrogate data", Physica D 58, 77-94): the series' DFT of its own length
// n, every modulus kept, each bin 1 <= k < n/2 given an independent
// uniform phase and its mirror bin n - k the conjugate, bin 0 (the mean)
// and the Nyquist bin of an even length kept as they are, brought back.
// A surrogate has exactly the series' periodogram and is otherwise random:
// the null hypothesis is a stationary linear Gaussian process with the
// series' spectrum.
//
// The DFT of any length n goes through Bluestein's chirp z-transform on
// the library's power-of-two FFT: kt = (k^2 + t^2 - (k - t)^2) / 2 makes
// X_k = c_k sum_t (x_t c_t) conj(c_(k-t)), c_m = exp(-pi i m^2 / n), a
// convolution of length L >= 2n - 1.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_PHASE_SURROGATES_H
#define TALVO_ANALYSIS_PHASE_SURROGATES_H

#include "../numeric/arrays.h"
#include "../numeric/fft_plan.h"
#include "red_noise.h"

namespace talvo {

class PhaseRandomiser {
 public:
  // Takes the moduli of the DFT of x[0 ... n-1]. False after an allocation
  // failure.
  bool prepare(const double *x, index_t n);

  // out[0 ... n-1] := one surrogate. Each random phase is the direction of
  // a pair of independent normal deviates (uniform on the circle), drawn
  // bin after bin from k = 1.
  void draw(NormalSource &noise, double *out);

 private:
  // X := DFT(X) of the n values in re[0 ... n-1], im[0 ... n-1].
  void dft(double *re, double *im);

  index_t n_ = 0, L_ = 0;
  FftPlan plan_;
  Vector chirp_;    // c_t: re at [0, n), im at [n, 2n)
  Vector kernel_;   // the spectrum of conj(c) wrapped on L points: re, im
  Vector store_;    // two split arrays of L values; 2n of a spectrum; n moduli
  ComplexView<> a_{}, work_{};
  double *spectrum_ = nullptr, *modulus_ = nullptr;
};

}  // namespace talvo

#endif
