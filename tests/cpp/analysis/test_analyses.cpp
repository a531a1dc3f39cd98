// The numerics of the analyses: the AR(1) recursion, the Monte-Carlo
// quantiles and the binned power of a picture, against direct evaluations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../../../src/analysis/aggregate.h"
#include "../../../src/analysis/surrogates.h"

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

// Two scales of a power-1 grid at dt = 1, each read over the rows
// `from` ... n - 1 - from against the reference 1.
struct TwoScales {
  TwoScales(double s0, double s1, index_t n, int from, double alpha,
            double level, index_t nsim)
      : scales{s0, s1},
        first{from, from},
        last{static_cast<int>(n) - 1 - from, static_cast<int>(n) - 1 - from},
        grid{1.0, talvo::Morlet{6.0}, scales, 2, 1},
        q{alpha, 1.0, level, nsim, first, last, reference} {}
  double scales[2];
  int first[2], last[2];
  double reference[2] = {1.0, 1.0};
  talvo::Grid grid;
  talvo::QuantileRequest q;
};

TEST(Surrogates, WhiteNoiseQuantileIsTheExponentials) {
  // Unit white noise at power 1: |W|^2 is exponential with mean 1 away from
  // the ends and from Nyquist, so its 95% point is -ln(0.05) = 2.996.
  const index_t n = 2048;
  const TwoScales in(16.0, 32.0, n, 200, 0.0, 0.95, 40);
  GaussSource noise(7);
  double quantile[2];
  talvo::RunToEnd run;
  ASSERT_EQ(
      talvo::red_noise_quantiles(n, in.grid, in.q, noise, run, quantile),
      talvo::Outcome::done);
  for (double v : quantile) EXPECT_NEAR(v, -std::log(0.05), 0.06);
}

TEST(Surrogates, QuantileOfOneKnownValue) {
  // A constant zero source: every surrogate is 0, every power 0, and the
  // quantile sits in the lowest bin of the histogram, far below reference.
  const double scales[1] = {8.0};
  const talvo::Grid grid{1.0, talvo::Morlet{6.0}, scales, 1,
                         talvo::kEnergyPower};
  const int first[1] = {0}, last[1] = {63};
  const double reference[1] = {1.0};
  const talvo::QuantileRequest q{0.5, 1.0, 0.95, 3, first, last, reference};
  ListSource zeros({});
  double quantile[1];
  talvo::RunToEnd run;
  ASSERT_EQ(talvo::red_noise_quantiles(64, grid, q, zeros, run, quantile),
            talvo::Outcome::done);
  EXPECT_LT(quantile[0], 1.02e-4);  // the histogram floor e^-9.2, one bin up
}

// A monitor that ends the loop after k turns, counting the turns it saw.
class StopAfterTurns final : public talvo::LoopMonitor {
 public:
  explicit StopAfterTurns(index_t k) : k_(k) {}
  bool proceed(index_t done, index_t total) override {
    seen = done;
    EXPECT_EQ(total, 9);
    return done < k_;
  }
  index_t seen = 0;

 private:
  index_t k_;
};

TEST(Surrogates, TheMonitorEndsTheLoop) {
  // Told after each surrogate; once it says stop, the loop ends at once,
  // reports it, and its output is NaN throughout.
  const index_t n = 64;
  const TwoScales in(4.0, 8.0, n, 0, 0.3, 0.9, 9);
  // Stopped after the first, the fourth and the last surrogate, or never.
  for (index_t k : {1, 4, 9, 10}) {
    GaussSource noise(3);
    StopAfterTurns monitor(k);
    double quantile[2];
    const talvo::Outcome end =
        talvo::red_noise_quantiles(n, in.grid, in.q, noise, monitor, quantile);
    EXPECT_EQ(monitor.seen, std::min<index_t>(k, 9));
    if (k <= 9) {
      EXPECT_EQ(end, talvo::Outcome::stopped);
      for (double v : quantile) EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(end, talvo::Outcome::done);
      for (double v : quantile) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(Aggregate, BinnedLogPowerOfAnyMagnitude) {
  const index_t n = 10, J = 3;
  std::vector<double> z(2 * n * J);
  for (index_t k = 0; k < n * J; ++k) {
    // The first column ordinary, the second tiny (its squares would
    // underflow), the third huge (they would overflow).
    const double size = k >= 2 * n ? 1e200 : k >= n ? 1e-200 : 1.0;
    z[2 * k] = std::cos(0.7 * k) * size;
    z[2 * k + 1] = std::sin(0.3 * k) * size;
  }
  z[2 * (n + 4)] = std::numeric_limits<double>::infinity();
  z[2 * (n + 8) + 1] = std::numeric_limits<double>::quiet_NaN();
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
          finite &= std::isfinite(static_cast<double>(re)) &&
                    std::isfinite(static_cast<double>(im));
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
