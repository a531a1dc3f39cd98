// Red noise: stationary AR(1) series from a source of standard normal
// numbers, for the Monte-Carlo significance of the power (surrogates.h) and
// of the coherence (coherence.h). The numbers come from the caller, so that
// a host can hand over its own random stream and the results follow its
// seed.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_RED_NOISE_H
#define TALVO_ANALYSIS_RED_NOISE_H

#include "../numeric/arrays.h"

namespace talvo {

// A source of independent standard normal numbers.
class NormalSource {
 public:
  virtual double draw() = 0;

 protected:
  ~NormalSource() = default;
};

// x[0 ... n-1] := stationary AR(1) noise of lag-1 coefficient alpha and
// standard deviation sd: x_0 = sd e_0, x_t = alpha x_{t-1} +
// sd sqrt(1 - alpha^2) e_t.
void red_noise(double alpha, double sd, index_t n, NormalSource &noise,
               double *x);

}  // namespace talvo

#endif
