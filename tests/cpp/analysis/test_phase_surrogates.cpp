// Fourier phase-randomised surrogates against a direct DFT in long double:
// every modulus of the series' DFT kept, the mean and the Nyquist bin kept,
// the phases those of the normal pairs drawn, for lengths odd, even, of a
// power of two and the smallest.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "../../../src/analysis/phase_surrogates.h"

namespace {

using talvo::index_t;
using cld = std::complex<long double>;

// Supplies seeded normal deviates and records each one in the order drawn, so the test can work
// out afterwards which phase every bin should have received.
class GaussSource final : public talvo::NormalSource {
 public:
  explicit GaussSource(unsigned seed) : rng_(seed) {}
  double draw() override {
    const double z = normal_(rng_);
    drawn.push_back(z);
    return z;
  }
  std::vector<double> drawn;

 private:
  std::mt19937_64 rng_;
  std::normal_distribution<double> normal_;
};

std::vector<cld> direct_dft(const std::vector<double> &x) {
  const index_t n = static_cast<index_t>(x.size());
  const long double two_pi = 6.283185307179586476925286766559L;
  std::vector<cld> X(n);
  for (index_t k = 0; k < n; ++k) {
    cld sum = 0;
    for (index_t t = 0; t < n; ++t) {
      // The exponential has period n in k * t, so reducing the product first keeps the angle
      // within one turn and its rounding small: for n = 8, k = 5, t = 7 the factor is 35 % 8 = 3.
      const long double angle = -two_pi * static_cast<long double>((k * t) % n) /
                                static_cast<long double>(n);
      sum += static_cast<long double>(x[t]) * cld(std::cos(angle), std::sin(angle));
    }
    X[k] = sum;
  }
  return X;
}

TEST(PhaseSurrogates, KeepTheModuliAndDrawThePhases) {
  for (index_t n : {1, 2, 3, 8, 37, 100, 256, 1001}) {
    std::mt19937_64 rng(static_cast<unsigned>(n));
    std::normal_distribution<double> normal;
    std::vector<double> x(n);
    for (auto &v : x) v = 3.0 + normal(rng);
    const std::vector<cld> X = direct_dft(x);
    long double scale = 0;
    for (const cld &v : X) scale = std::max(scale, std::abs(v));
    talvo::PhaseRandomiser pr;
    ASSERT_TRUE(pr.prepare(x.data(), n));
    // Both rounds draw from a single prepare(), with different seeds, so a draw that spoilt the
    // prepared state would show in the second.
    for (int round = 0; round < 2; ++round) {
      GaussSource noise(11 + round);
      std::vector<double> s(n);
      pr.draw(noise, s.data());
      const std::vector<cld> S = direct_dft(s);
      const long double tol = 1e-12L * scale;
      // Compared with its sign, which a modulus would lose: bin 0 is the sum of the series, n
      // times its mean.
      EXPECT_NEAR(static_cast<double>(S[0].real()),
                  static_cast<double>(X[0].real()), static_cast<double>(tol))
          << "n " << n;
      for (index_t k = 1; k < n; ++k) {
        EXPECT_NEAR(static_cast<double>(std::abs(S[k])),
                    static_cast<double>(std::abs(X[k])),
                    static_cast<double>(tol))
            << "n " << n << ", bin " << k;
      }
      // Bin k's phase is that of the k-th pair of deviates.
      ASSERT_EQ(noise.drawn.size(), static_cast<std::size_t>(2 * ((n - 1) / 2)));
      // Stops short of bin 0's mirror and the Nyquist bin, which take no deviates: n = 8 gives k =
      // 1 to 3, and k = 3 reads deviates 4 and 5.
      for (index_t k = 1; 2 * k < n; ++k) {
        // The phase of a bin that is nearly zero is mostly rounding.
        if (std::abs(X[k]) < 1e-9L * scale) continue;
        const double want = std::atan2(noise.drawn[2 * k - 1], noise.drawn[2 * k - 2]);
        const double got = static_cast<double>(std::arg(S[k]));
        // The remainder folds whole turns away, so 3.1 against -3.1 counts as about 0.08 apart,
        // not 6.2.
        EXPECT_NEAR(std::remainder(got - want, 6.283185307179586), 0.0, 1e-9)
            << "n " << n << ", bin " << k;
      }
      // For even n the bin n / 2 is real, and a flipped sign would pass the modulus check above.
      if (n % 2 == 0 && n > 1) {
        EXPECT_NEAR(static_cast<double>(S[n / 2].real()),
                    static_cast<double>(X[n / 2].real()),
                    static_cast<double>(tol));
      }
    }
  }
}

}  // namespace
