// The Morlet spectrum of one scale along the bins of an FFT: the band of
// bins where it can be non-zero, its values there by a recurrence (two
// multiplications a bin), and at the defined arguments where the
// recurrence's arguments would not be close enough to them.
#ifndef TALVO_WAVELET_MORLET_BINS_H
#define TALVO_WAVELET_MORLET_BINS_H

#include <cmath>

#include "../numeric/arrays.h"
#include "../numeric/fft_plan.h"

namespace talvo {

// Bins [first, last] outside which the wavelet of scale s is exactly 0;
// empty when first > last. The wavelet is non-zero only where its
// argument is positive: on the positive frequencies (bins 1 ... nfft/2 - 1)
// when s omega0 > 0, on the negative ones (nfft/2 ... nfft - 1) when
// s omega0 < 0; the margin of one bin on each side absorbs the rounding of
// the bounds, since every bin inside is evaluated exactly as defined.
struct Band {
  index_t first, last;
};

// The wavelet's argument per bin at scale s: (omega0 / 2 pi) s times the
// bin spacing 2 pi / (dt nfft) of the angular frequency. Bin k has the
// argument m times this, m = k on the positive side, k - nfft on the
// negative one.
double argument_per_bin(index_t nfft, double dt, double omega0, double s);

// The band ends where the wavelet falls below resolution (at most 1) times
// the largest value it holds on the bins, or, for a resolution of 0, where
// it underflows to 0.
//
// The bins beyond 2^-60 (kBandResolution) add less than 2^-60 of the
// band's largest value each, and their squares less than 1e-33 of the
// band's energy: far below one rounding of a coefficient's bound (the
// Cauchy-Schwarz bound of the wavelet's own norm), and most of a band that
// ran to the underflow. A division by the grid's response floored at eps
// of its peak amplifies the tail by up to 1 / eps, so the equalised
// inverse takes the resolution 2^-60 eps (0 for eps = 0).
constexpr double kBandResolution = 0x1p-60;
Band wavelet_band(index_t nfft, double dt, double omega0, double s,
                  double resolution);

// The Morlet spectrum psi(arg) = pi^(-1/4) exp(-(arg - omega0)^2 / 2)
// along a run of bins whose arguments are arg0 + i darg, i < count, into
// psi[0 ... count-1].
void morlet_run(double arg0, double darg, double omega0, index_t count,
                double *psi);

// Whether the bins' arguments may be taken as m times one step per bin
// (see morlet_bins.cpp); elsewhere the wavelet is evaluated at every bin
// exactly as defined.
bool regular_arguments(index_t nfft, double dt, double omega0, double s);

// Beyond this |omega0| the band is evaluated at the defined arguments
// rather than by the recurrence. The recurrence's arguments m per_bin
// differ from the definition's (omega_k c) s by a few units in the last
// place, and psi(arg) moves by up to 0.46 |darg| for a change darg of its
// argument, with darg growing as |arg| ~ |omega0|: about 5e-14 at 256, far
// inside the 1e-12 agreement, but without bound as omega0 grows (at 1e40
// one ulp of the argument is 2e24, and psi is 0.75 or 0 on its last bit).
constexpr double kSteadyOmega0 = 256.0;

// Whether for_wavelet() takes the band by the recurrence, whose values lie
// in [0, pi^(-1/4)] to a few roundings; elsewhere they are the
// definition's, and may be anything, NaN included.
inline bool steady_band(index_t nfft, double dt, double omega0, double s) {
  return regular_arguments(nfft, dt, omega0, s) &&
         std::fabs(omega0) <= kSteadyOmega0;
}

// The bins for_wavelet() visits at scale s: the band, or every bin but 0
// where the arguments are not regular.
inline Band wavelet_bins(index_t nfft, double dt, double omega0, double s,
                         double resolution) {
  return regular_arguments(nfft, dt, omega0, s)
             ? wavelet_band(nfft, dt, omega0, s, resolution)
             : Band{1, nfft - 1};
}

// psi at the defined argument of bins k, k + step, ... (count of them).
void defined_run(index_t k, index_t step, index_t count, index_t nfft,
                 double dt, double omega0, double s, double *psi);

// The wavelet of scale s over its band (of resolution as wavelet_band()),
// as runs of the plan's spectrum order (positions step by one within a
// run, bins by the run's step): f(position, psi, count) for each run, psi
// in the scratch row.
template <class F>
void for_wavelet(const FftPlan &plan, index_t nfft, double dt, double omega0,
                 double s, double resolution, double *psi, F &&f) {
  const bool steady = steady_band(nfft, dt, omega0, s);
  const Band band = wavelet_bins(nfft, dt, omega0, s, resolution);
  const double per_bin = argument_per_bin(nfft, dt, omega0, s);
  plan.for_runs(band.first, band.last,
                [&](index_t at, index_t k, index_t step, index_t count) {
                  if (steady) {
                    const index_t m = k < nfft / 2 ? k : k - nfft;
                    morlet_run(static_cast<double>(m) * per_bin,
                               static_cast<double>(step) * per_bin, omega0,
                               count, psi);
                  } else {
                    defined_run(k, step, count, nfft, dt, omega0, s, psi);
                  }
                  f(at, psi, count);
                });
}

}  // namespace talvo

#endif
