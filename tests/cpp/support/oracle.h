// Independent reference values for the tests: the defining sums evaluated
// directly in long double, O(N^2), with no FFT and none of the library's
// code.
#ifndef TALVO_TEST_ORACLE_H
#define TALVO_TEST_ORACLE_H

#include <complex>
#include <vector>

namespace oracle {

using cld = std::complex<long double>;
constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Whether long double arithmetic carries more than double's 53 bits here.
// It does on x86-64, but not under valgrind, whose x87 emulation rounds to
// double: the oracle's bounds that assume its extra bits cannot hold there.
bool extended_precision();

// X_j = sum_k x_k exp(sign 2 pi i j k / N).
std::vector<cld> dft(const std::vector<cld> &x, int sign);

// FFT length for n samples, by the logarithmic rule the transform is
// defined with: k = trunc(log(n) / log(2) - 1e-11), nfft = 2^(k + 1).
long long padded_length(long long n);

// pi^(-1/4) exp(-(w - omega0)^2 / 2) for w > 0, else 0.
long double morlet(long double w, long double omega0);

// The forward transform of the (complex) series x at scale s, t = 0 ...
// n - 1: (1/nfft) sum_j psi(a w_j) sqrt(a^power 2pi/dt) S_j e^{+2pi i j t
// / nfft}, S the DFT of x zero-padded to nfft, a = s omega0 / 2pi.
std::vector<cld> transform(const std::vector<cld> &x, long double dt,
                           long double omega0, long double s, int power);

// sum_i scales[i]^(-power/2) transform(columns[i], scales[i], power 0).
std::vector<cld> inverse(const std::vector<std::vector<cld>> &columns,
                         long double dt, long double omega0,
                         const std::vector<long double> &scales, int power);

}  // namespace oracle

#endif
