// The Morlet wavelet, whole: everything the transform knows of its mother
// wavelet is asked of this class, and nothing of it is written elsewhere.
//
//   psi^(arg) = pi^(-1/4) exp(-(arg - omega0)^2 / 2)  for arg > 0, else 0,
//
// in the Fourier domain, arg = a w the dilation a times the angular
// frequency w. Analytic: no energy at zero, negative or undefined
// frequencies.
//
// What the engine, the cone and the analyses ask of a wavelet, and so what
// a second wavelet would implement in the same words:
//   spectrum(arg)          psi^ at one argument, exactly as defined;
//   largest()              the largest value psi^ takes, a bound for the
//                          engine's look at whether a product stays finite;
//   dilation(s)            the dilation a of the scale s: a scale is the
//                          Fourier period (time unit of dt) at which psi^
//                          of that dilation peaks, a = (omega0 / 2 pi) s;
//   dilation_samples(s,dt) the same in samples, the width of the
//                          coherence's smoothing in time;
//   cone_period(d, dt),    the e-folding time sqrt(2) a of an edge's power
//   cone_samples(s, dt)    (Torrence & Compo 1998, section 3g): the longest
//                          period free of an edge d samples away, and its
//                          inverse (see cone.h);
//   on_bins(...), run(...) psi^ of one scale along the bins of an FFT: the
//                          band outside which it is exactly 0, and its
//                          values over a run of bins (a recurrence of two
//                          multiplications a bin, or the definition at
//                          arguments where the recurrence would not be
//                          close enough to it).
// (src/wavelet/, the transform: it builds on ../numeric/ and includes
// nothing of the statistics in ../analysis/ or of the host.)
#ifndef TALVO_WAVELET_MORLET_H
#define TALVO_WAVELET_MORLET_H

#include <cmath>

#include "../numeric/arrays.h"
#include "../numeric/constants.h"

namespace talvo {

// pi^(-1/4), as std::pow(kPi, -0.25) gives it, to the last bit.
constexpr double kMorletNorm = 0.7511255444649425;

// The bins beyond 2^-60 of the band's largest value (see Morlet::on_bins())
// add less than 2^-60 of it each, and their squares less than 1e-33 of the
// band's energy: far below one rounding of a coefficient's bound (the
// Cauchy-Schwarz bound of the wavelet's own norm), and most of a band that
// ran to the underflow. A division by the grid's response floored at eps
// of its peak amplifies the tail by up to 1 / eps, so the equalised
// inverse takes the resolution 2^-60 eps (0 for eps = 0).
constexpr double kBandResolution = 0x1p-60;

// Beyond this |omega0| the band is evaluated at the defined arguments
// rather than by the recurrence. The recurrence's arguments m per_bin
// differ from the definition's (omega_k c) s by a few units in the last
// place, and psi(arg) moves by up to 0.46 |darg| for a change darg of its
// argument, with darg growing as |arg| ~ |omega0|: about 5e-14 at 256, far
// inside the 1e-12 agreement, but without bound as omega0 grows (at 1e40
// one ulp of the argument is 2e24, and psi is 0.75 or 0 on its last bit).
constexpr double kSteadyOmega0 = 256.0;

// Bins [first, last] of an FFT of nfft points, in the FFT's natural order;
// empty when first > last.
struct Band {
  index_t first, last;
};

// The wavelet of one scale s on the bins of one FFT of nfft points at
// spacing dt, made by Morlet::on_bins().
//   band     the bins outside which it is exactly 0: on the positive
//            frequencies (1 ... nfft/2 - 1) when s omega0 > 0, on the
//            negative ones (nfft/2 ... nfft - 1) when s omega0 < 0, with a
//            margin of one bin each side for the rounding of the bounds;
//            every bin where the arguments are not regular;
//   per_bin  the argument's step from one bin to the next,
//            (2 pi / (dt nfft)) (omega0 / 2 pi) s: bin k has the argument
//            m per_bin, m = k on the positive side, k - nfft on the
//            negative one;
//   steady   whether run() takes the recurrence, whose values lie in
//            [0, pi^(-1/4)] to a few roundings; elsewhere they are the
//            definition's, and may be anything, NaN included.
struct ScaleBins {
  index_t nfft;
  double dt, s;
  Band band;
  double per_bin;
  bool steady;
};

class Morlet {
 public:
  // T&C's omega0 = 6 by default.
  Morlet() = default;
  explicit Morlet(double omega0) : omega0_(omega0) {}
  double omega0() const { return omega0_; }

  double spectrum(double arg) const {
    if (!(arg > 0.0)) return 0.0;
    const double d = arg - omega0_;
    return kMorletNorm * std::exp(-(d * d) / 2.0);
  }
  double largest() const { return kMorletNorm; }

  // a = (omega0 / 2 pi) s, and a / dt rounded as s omega0 / 2 pi / dt.
  double dilation(double s) const { return (omega0_ / kTwoPi) * s; }
  double dilation_samples(double s, double dt) const {
    return s * omega0_ / kTwoPi / dt;
  }

  // The period s at which sqrt(2) a = d dt: sqrt(2) pi (dt d) / omega0,
  // rounded step by step in that order (as R's own arithmetic on the
  // formula rounds it); and the distance in samples, s omega0 /
  // (sqrt(2) pi dt), at which a scale s reaches the edge, within a few ulps
  // of the d whose period is s.
  double cone_period(index_t d, double dt) const {
    const double distance = dt * static_cast<double>(d);
    return std::sqrt(2.0) * kPi * distance / omega0_;
  }
  double cone_samples(double s, double dt) const {
    return s * omega0_ / (std::sqrt(2.0) * kPi * dt);
  }

  // The wavelet of scale s on the bins of an FFT of nfft points. The band
  // ends where the wavelet falls below resolution (at most 1) times the
  // largest value it holds on the bins, or, for a resolution of 0, where
  // it underflows to 0.
  ScaleBins on_bins(index_t nfft, double dt, double s, double resolution) const;

  // psi at bins k, k + step, ... (count of them, all within bins.band)
  // into psi[0 ... count-1].
  void run(const ScaleBins &bins, index_t k, index_t step, index_t count,
           double *psi) const;

  // psi along a run of arguments arg0 + i darg, i < count, into
  // psi[0 ... count-1], by the recurrence (the steady bands' values).
  void recurrence(double arg0, double darg, index_t count, double *psi) const;

 private:
  // Whether the bins' arguments may be taken as m times one step per bin.
  bool regular_arguments(index_t nfft, double dt, double s) const;
  Band band(index_t nfft, double per_bin, double resolution) const;
  void defined_run(const ScaleBins &bins, index_t k, index_t step,
                   index_t count, double *psi) const;

  double omega0_ = 6.0;
};

}  // namespace talvo

#endif
