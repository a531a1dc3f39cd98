// The numerics of the analyses: the AR(1) recursion, the Monte-Carlo
// quantiles and the binned power of a picture, against direct evaluations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../../src/wavelet/aggregate.h"
#include "../../src/wavelet/surrogates.h"

namespace {

using talvo::index_t;

// A fixed list of numbers, then zeros.
class ListSource final : public talvo::NormalSource {
 public:
  explicit ListSource(std::vector<double> v) : v_(std::move(v)) {}
  double draw() override { return k_ < v_.size() ? v_[k_++] : 0.0; }

 private:
  std::vector<double> v_;
  std::size_t k_ = 0;
};

class GaussSource final : public talvo::NormalSource {
 public:
  explicit GaussSource(unsigned seed) : rng_(seed) {}
  double draw() override { return normal_(rng_); }

 private:
  std::mt19937_64 rng_;
  std::normal_distribution<double> normal_;
};

TEST(Surrogates, RecursionOfAr1) {
  ListSource e({1.0, -0.5, 2.0, 0.25});
  double x[4];
  talvo::red_noise(0.6, 3.0, 4, e, x);
  const double c = 3.0 * 0.8;  // sd sqrt(1 - alpha^2)
  const double want[4] = {3.0, 0.6 * 3.0 - 0.5 * c,
                          0.6 * (0.6 * 3.0 - 0.5 * c) + 2.0 * c, 0.0};
  for (int t = 0; t < 3; ++t) EXPECT_NEAR(x[t], want[t], 1e-15) << t;
  EXPECT_NEAR(x[3], 0.6 * want[2] + 0.25 * c, 1e-15);
}

TEST(Surrogates, WhiteNoiseQuantileIsTheExponentials) {
  // Unit white noise at power 1: |W|^2 is exponential with mean 1 away from
  // the ends and from Nyquist, so its 95% point is -ln(0.05) = 2.996.
  const index_t n = 2048;
  const double scales[2] = {16.0, 32.0};
  const talvo::Grid grid{1.0, 6.0, scales, 2, talvo::kEnergyPower};
  const int first[2] = {200, 200}, last[2] = {1847, 1847};
  const double reference[2] = {1.0, 1.0};
  const talvo::QuantileRequest q{0.0, 1.0, 0.95, 40, first, last, reference};
  GaussSource noise(7);
  double quantile[2];
  ASSERT_TRUE(talvo::red_noise_quantiles(n, grid, q, noise, quantile));
  for (double v : quantile) EXPECT_NEAR(v, -std::log(0.05), 0.06);
}

TEST(Surrogates, QuantileOfOneKnownValue) {
  // A constant zero source: every surrogate is 0, every power 0, and the
  // quantile sits in the lowest bin of the histogram, far below reference.
  const double scales[1] = {8.0};
  const talvo::Grid grid{1.0, 6.0, scales, 1, talvo::kEnergyPower};
  const int first[1] = {0}, last[1] = {63};
  const double reference[1] = {1.0};
  const talvo::QuantileRequest q{0.5, 1.0, 0.95, 3, first, last, reference};
  ListSource zeros({});
  double quantile[1];
  ASSERT_TRUE(talvo::red_noise_quantiles(64, grid, q, zeros, quantile));
  EXPECT_LT(quantile[0], 1.02e-4);  // the histogram floor e^-9.2, one bin up
}

TEST(Aggregate, BinnedLogPowerOfAnyMagnitude) {
  const index_t n = 10, J = 3;
  std::vector<double> z(2 * n * J);
  for (index_t k = 0; k < n * J; ++k) {
    z[2 * k] = std::cos(0.7 * k) * (k >= 2 * n ? 1e200 : 1.0);
    z[2 * k + 1] = std::sin(0.3 * k) * (k >= 2 * n ? 1e200 : 1.0);
  }
  z[2 * (n + 4)] = std::numeric_limits<double>::infinity();
  for (index_t bins : {1, 3, 10}) {
    std::vector<double> out(bins * J);
    talvo::binned_log_power(z.data(), n, J, bins, out.data());
    for (index_t j = 0; j < J; ++j) {
      for (index_t b = 0; b < bins; ++b) {
        const index_t from = b * n / bins, to = (b + 1) * n / bins;
        long double sum = 0;
        bool finite = true;
        for (index_t t = from; t < to; ++t) {
          const long double re = z[2 * (j * n + t)], im = z[2 * (j * n + t) + 1];
          finite &= std::isfinite(static_cast<double>(re));
          sum += re * re + im * im;  // long double holds 1e400
        }
        const double got = out[j * bins + b];
        if (!finite) {
          EXPECT_TRUE(std::isnan(got)) << j << " " << b;
          continue;
        }
        const double want = static_cast<double>(std::log10(sum / (to - from)));
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want)))
            << j << " " << b;
      }
    }
  }
}

}  // namespace
