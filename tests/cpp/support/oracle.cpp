/*
 * Evaluates the transforms by their defining sums: transform pads the series, takes dft forward,
 * weights each bin by morlet and the norm, and takes dft back; inverse adds up such transforms of
 * the columns.
 */
#include "oracle.h"

#include <cmath>

namespace oracle {

bool extended_precision() {
  // volatile keeps the sum from being folded at compile time; 2^-60 beside 1 is lost in 53 bits.
  volatile long double one = 1.0L, tiny = 0x1p-60L;
  return one + tiny != one;
}

std::vector<cld> dft(const std::vector<cld> &x, int sign) {
  const std::size_t n = x.size();
  // The n roots exp(sign 2 pi i m / n), each from its own angle in [0,
  // 2 pi): no recurrence, so no error accumulates between them.
  std::vector<cld> root(n);
  for (std::size_t m = 0; m < n; ++m) {
    const long double angle = sign * kTwoPi * static_cast<long double>(m) / n;
    root[m] = cld(std::cos(angle), std::sin(angle));
  }
  std::vector<cld> y(n);
  for (std::size_t j = 0; j < n; ++j) {
    cld sum = 0;
    // The roots have period n, so the index is reduced: n = 8, j = 3, k = 5 takes root[7].
    for (std::size_t k = 0; k < n; ++k) sum += x[k] * root[(j * k) % n];
    y[j] = sum;
  }
  return y;
}

long long padded_length(long long n) {
  // The small offset keeps powers of two unchanged: n = 8 truncates to k = 2 and gives 8, n = 9
  // gives 16; n = 1 gives 2.
  const int k = static_cast<int>(
      std::log(static_cast<double>(n)) / std::log(2.0) - 1e-11);
  return static_cast<long long>(std::pow(2.0, k + 1));
}

long double morlet(long double w, long double omega0) {
  // Negated so that a NaN argument also yields 0.
  if (!(w > 0)) return 0;
  return std::pow(kTwoPi / 2, -0.25L) *
         std::exp(-(w - omega0) * (w - omega0) / 2);
}

std::vector<cld> transform(const std::vector<cld> &x, long double dt,
                           long double omega0, long double s, int power) {
  const std::size_t n = x.size();
  const auto nfft = static_cast<std::size_t>(padded_length(n));
  std::vector<cld> padded(x);
  padded.resize(nfft, 0);
  std::vector<cld> spectrum = dft(padded, -1);
  const long double a = s * omega0 / kTwoPi;
  const long double norm = std::sqrt(std::pow(a, power) * kTwoPi / dt);
  for (std::size_t j = 0; j < nfft; ++j) {
    // The upper half stands for negative frequencies: with nfft = 8, bin 4 is -4 and bin 7 is -1,
    // which morlet zeroes at positive scales.
    const long double bins =
        j < nfft / 2 ? j : -static_cast<long double>(nfft - j);
    const long double w = kTwoPi * bins / (dt * nfft);
    spectrum[j] *= morlet(a * w, omega0) * norm / nfft;
  }
  std::vector<cld> back = dft(spectrum, +1);
  back.resize(n);
  return back;
}

std::vector<cld> inverse(const std::vector<std::vector<cld>> &columns,
                         long double dt, long double omega0,
                         const std::vector<long double> &scales, int power) {
  const std::size_t n = columns.empty() ? 0 : columns[0].size();
  std::vector<cld> rec(n, 0);
  for (std::size_t i = 0; i < scales.size(); ++i) {
    const long double w = 1 / std::sqrt(std::pow(scales[i], power));
    // Power 0 drops the scale from transform's norm, leaving it to w.
    const std::vector<cld> t = transform(columns[i], dt, omega0, scales[i], 0);
    for (std::size_t k = 0; k < n; ++k) rec[k] += w * t[k];
  }
  return rec;
}

}  // namespace oracle
