#include "four1.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "talvo.h"

namespace talvo {
namespace {

// The FFT's own 2 pi, 6.28318530717959 (fifteen significant digits, not
// the double nearest 2 pi): four1 is public, and its arithmetic to the last
// bit is part of its contract, this constant included (test_fft.cpp's bits
// test holds it).
constexpr double kFftTwoPi = 6.28318530717959;

// Puts complex value k at position bitreverse(k). j runs through the
// bit-reversed counterparts of i in units of doubles (j, i odd).
void bit_reverse(double *data, std::size_t npoints) {
  const std::size_t n = 2 * npoints;
  std::size_t j = 1;
  for (std::size_t i = 1; i < n; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    std::size_t m = npoints;
    while (m >= 2 && j > m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
}

// Danielson-Lanczos stages. Each stage doubles the length mmax (in
// doubles) of the transforms already done. The twiddle w = exp(i m theta)
// advances by the recurrence w <- w + w (wpr + i wpi), wpr = -2 sin^2(theta
// / 2) = cos(theta) - 1, which keeps the rounding of the increment small.
void butterflies(double *data, std::size_t npoints, int sign) {
  const std::size_t n = 2 * npoints;
  for (std::size_t mmax = 2; n > mmax; mmax *= 2) {
    const std::size_t istep = 2 * mmax;
    const double theta = sign * (kFftTwoPi / static_cast<double>(mmax));
    const double h = std::sin(0.5 * theta);
    const double wpr = -2.0 * h * h;
    const double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    for (std::size_t m = 1; m < mmax; m += 2) {
      for (std::size_t i = m; i <= n; i += istep) {
        const std::size_t j = i + mmax;
        const double tr = wr * data[j] - wi * data[j + 1];
        const double ti = wr * data[j + 1] + wi * data[j];
        data[j] = data[i] - tr;
        data[j + 1] = data[i + 1] - ti;
        data[i] += tr;
        data[i + 1] += ti;
      }
      const double wr_old = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + wr_old * wpi + wi;
    }
  }
}

}  // namespace

void fft_radix2(double *data, std::size_t npoints, int sign) {
  bit_reverse(data, npoints);
  butterflies(data, npoints, sign);
}

}  // namespace talvo

void four1(double *data, uint32_t npoints, int sign) {
  talvo::fft_radix2(data, npoints, sign);
}
