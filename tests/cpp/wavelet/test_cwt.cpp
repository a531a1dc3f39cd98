// The forward transform against the direct long-double evaluation of its
// defining sum, and its closed-form edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../../../src/wavelet/engine.h"
#include "../support/oracle.h"
#include "../support/series.h"
#include "talvo.h"

namespace {

using talvo_test::cld;
using talvo_test::CoefMatrix;
using talvo_test::OneBased;

constexpr double kSentinel = -12345.0;
constexpr long double kTwoPi = oracle::kTwoPi;

struct Case {
  int n;
  double dt, omega0;
  int power;
  std::vector<double> scales;
};

std::vector<Case> cases() {
  return {
      {1, 1.0, 6.0, 1, {2.0, 5.0}},
      {2, 0.5, 6.0, 0, {1.0, 3.0}},
      {3, 1.0, 6.0, 1, {2.0, 4.0, 8.0}},
      {4, 2.0, 5.0, 2, {4.0, 4.0}},         // repeated scale
      {5, 1.0, 6.0, 1, {2.0, -3.0, 6.0}},   // a negative scale, odd power
      {8, 0.25, 6.0, 2, {-1.0, 0.5, 2.0}},  // negative scale, even power
      {9, 1.0, 2.5, 3, {1.5, 7.0}},
      {16, 3.0, 10.0, 0, {0.0, 12.0, 30.0}},  // scale 0: the wavelet is 0
      {17, 1.0, 6.0, 1, {1e-3, 1e6}},         // tiny and huge scales
      {33, 0.1, 6.0, 1, {0.2, 0.4, 0.8, 1.6, 3.2}},
      {64, 1.0, 6.0, 0, {2.0, 16.0, 64.0}},
  };
}

// Bound on every coefficient at scale s: |W| <= ||x||_2 sqrt(|a|^power
// 2 pi / dt) max|psi|, max|psi| < 1.
long double bound(const std::vector<cld> &x, const Case &c, double s) {
  const long double a = std::fabs(s * c.omega0 / kTwoPi);
  return talvo_test::norm2(x) * std::sqrt(std::pow(a, c.power) * kTwoPi / c.dt);
}

TEST(Cwt, MatchesTheDirectSum) {
  std::uint32_t seed = 1;
  for (const auto &c : cases()) {
    const auto xs = talvo_test::random_series(c.n, seed++, 3.0);
    OneBased x(c.n);
    std::vector<cld> xc(c.n);
    for (int t = 1; t <= c.n; ++t) x[t] = xs[t - 1], xc[t - 1] = xs[t - 1];
    OneBased scales(c.scales.size());
    for (std::size_t i = 0; i < c.scales.size(); ++i)
      scales[i + 1] = c.scales[i];
    const int ns = static_cast<int>(c.scales.size());
    // One row and one column more than written, to see nothing beyond.
    CoefMatrix coef(2 * c.n + 1, ns + 1, kSentinel);
    cwt(x.get(), c.n, c.dt, c.omega0, scales.get(), ns, coef.m, c.power);
    for (int i = 1; i <= ns; ++i) {
      const double s = c.scales[i - 1];
      const auto want = oracle::transform(xc, c.dt, c.omega0, s, c.power);
      auto got = coef.column(i);
      got.resize(c.n);
      const long double b = bound(xc, c, s);
      EXPECT_LE(talvo_test::max_error(got, want), 1e-13L * b)
          << "n=" << c.n << " scale=" << s << " power=" << c.power;
      EXPECT_EQ(coef.m[2 * c.n + 1][i], kSentinel);
    }
    for (int r = 1; r <= 2 * c.n + 1; ++r)
      EXPECT_EQ(coef.m[r][ns + 1], kSentinel);
  }
}

TEST(Cwt, NoScalesLeavesTheMatrixUntouched) {
  OneBased x(6, 1.0), scales(1, 2.0);
  for (int ns : {0, -1}) {
    CoefMatrix coef(12, 1, kSentinel);
    cwt(x.get(), 6, 1.0, 6.0, scales.get(), ns, coef.m, 1);
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(coef.m[r][1], kSentinel);
  }
}

TEST(Cwt, PaddedLengthFollowsTheLogarithmicRule) {
  for (long long n = 1; n <= 70000; ++n)
    ASSERT_EQ(talvo::padded_length(n), oracle::padded_length(n)) << n;
  for (int k = 17; k <= 30; ++k)
    for (long long n : {(1LL << k) - 1, 1LL << k, (1LL << k) + 1})
      ASSERT_EQ(talvo::padded_length(n), oracle::padded_length(n)) << n;
}

// With nfft = 2 only bins 0 and Nyquist exist, and the wavelet is 0 on
// both; with nfft = 4 only bin 1 survives, so consecutive coefficients
// turn by exp(2 pi i / 4) = i.
TEST(Cwt, ShortSeriesClosedForms) {
  const double scales_v[] = {1.0, 4.0, 9.0};
  for (int n : {1, 2, 3, 4}) {
    OneBased x(n), scales(3);
    for (int t = 1; t <= n; ++t) x[t] = 0.5 + t * t;
    for (int i = 1; i <= 3; ++i) scales[i] = scales_v[i - 1];
    CoefMatrix coef(2 * n, 3, kSentinel);
    cwt(x.get(), n, 0.5, 6.0, scales.get(), 3, coef.m, 1);
    for (int i = 1; i <= 3; ++i) {
      const auto w = coef.column(i);
      for (int t = 0; t < n; ++t) {
        if (n <= 2) {
          EXPECT_EQ(w[t], cld(0)) << n;
        } else if (t > 0) {
          EXPECT_LT(std::abs(w[t] - cld(0, 1) * w[t - 1]),
                    1e-14L * std::abs(w[0]));
        }
      }
      if (n > 2) {
        EXPECT_GT(std::abs(w[0]), 0.0L);
      }
    }
  }
}

TEST(Cwt, ConstantPowerOfTwoSeriesGivesZero) {
  for (int n : {2, 8, 64}) {
    OneBased x(n, 2.5), scales(2);
    scales[1] = 3.0, scales[2] = 20.0;
    CoefMatrix coef(2 * n, 2, kSentinel);
    cwt(x.get(), n, 1.0, 6.0, scales.get(), 2, coef.m, 0);
    for (int r = 1; r <= 2 * n; ++r)
      for (int i = 1; i <= 2; ++i)
        EXPECT_LT(std::fabs(coef.m[r][i]), 1e-14 * n) << n;
  }
}

// A non-finite sample reaches every coefficient, even where the wavelet
// is 0: the product 0 * inf is not dropped.
TEST(Cwt, NonFiniteSamplePoisonsEveryCoefficient) {
  const double bad[] = {std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (int n : {1, 2, 5, 16})
    for (double v : bad) {
      OneBased x(n, 1.0), scales(2);
      x[(n + 1) / 2] = v;
      scales[1] = 2.0, scales[2] = 6.0;
      CoefMatrix coef(2 * n, 2, 0.0);
      cwt(x.get(), n, 1.0, 6.0, scales.get(), 2, coef.m, 1);
      for (int r = 1; r <= 2 * n; ++r)
        for (int i = 1; i <= 2; ++i)
          EXPECT_FALSE(std::isfinite(coef.m[r][i])) << "n=" << n << " v=" << v;
    }
}

// The forward host entry: the dyadic grid, time-major output. From 128
// points the last stage of a block's FFTs writes the rows itself: blocks
// of eight scales and fewer, the last stage radix 4 (256) and radix 2
// (512), times running out inside a tile and inside a group of four.
TEST(Cwtmorlet, MatchesTheDirectSumOnTheDyadicGrid) {
  struct G {
    int n, octaves, voices, power;
    double dt, smin, omega0;
  };
  const G cases[] = {{4, 2, 1, 1, 1.0, 2.0, 6.0},
                     {9, 0, 3, 0, 0.5, 1.0, 6.0},
                     {30, 2, 4, 2, 2.0, 4.0, 5.0},
                     {64, 3, 3, 1, 1.0, 2.0, 8.0},
                     {128, 1, 7, 1, 1.0, 2.0, 6.0},
                     {130, 2, 4, 0, 0.5, 1.5, 6.0},
                     {256, 3, 5, 1, 1.0, 2.0, 6.0},
                     {509, 4, 4, 2, 2.0, 4.0, 7.0}};
  std::uint32_t seed = 900;
  for (const auto &g : cases) {
    const int J = g.octaves * g.voices + 1;
    const auto x = talvo_test::random_series(g.n, seed++);
    std::vector<double> re(g.n * J, 7.0), im(g.n * J, 7.0);
    cwtmorlet(x.data(), &g.n, &g.dt, &g.smin, &g.octaves, &g.voices, &g.omega0,
              &g.power, re.data(), im.data());
    const std::vector<cld> xc(x.begin(), x.end());
    for (int j = 0; j < J; ++j) {
      const long double s =
          g.smin * std::pow(2.0L, static_cast<long double>(j) / g.voices);
      const auto want = oracle::transform(xc, g.dt, g.omega0, s, g.power);
      std::vector<cld> got(g.n);
      for (int t = 0; t < g.n; ++t) got[t] = cld(re[t * J + j], im[t * J + j]);
      const long double a = s * g.omega0 / kTwoPi;
      const long double b = talvo_test::norm2(xc) *
                            std::sqrt(std::pow(a, g.power) * kTwoPi / g.dt);
      EXPECT_LE(talvo_test::max_error(got, want), 1e-13L * b)
          << "n=" << g.n << " j=" << j;
    }
  }
}

}  // namespace
