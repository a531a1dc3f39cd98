// The forward transform against the direct long-double evaluation of its
// defining sum, and its closed-form edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

namespace {

// The whole circle's equalised inverse of a series' transform, a band-pass:
// the DFT of the series followed by zeros (nfft points), each positive bin
// times sum_{j in J} psi(a_j w)^2 over the whole grid's sum floored at
// `floor` of its peak, the mean, the Nyquist bin and the negative bins
// times 0, brought back over 1 / nfft; in long double.
std::vector<cld> band_pass_oracle(const std::vector<double> &x, int nfft,
                                  double dt, double omega0, double floor,
                                  const std::vector<double> &scales,
                                  const std::vector<int> &columns) {
  std::vector<cld> xp(nfft);
  for (std::size_t t = 0; t < x.size(); ++t) xp[t] = x[t];
  const std::vector<cld> spectrum = oracle::dft(xp, -1);
  std::vector<long double> full(nfft), band(nfft);
  long double peak = 0;
  for (int k = 1; k < nfft / 2; ++k) {
    const long double w = kTwoPi * k / (nfft * static_cast<long double>(dt));
    for (std::size_t j = 0; j < scales.size(); ++j) {
      const long double psi = oracle::morlet(scales[j] * omega0 / kTwoPi * w,
                                             omega0);
      full[k] += psi * psi;
      bool in = columns.empty();
      for (int c : columns) in = in || c == static_cast<int>(j) + 1;
      if (in) band[k] += psi * psi;
    }
    peak = std::max(peak, full[k]);
  }
  std::vector<cld> product(nfft);
  for (int k = 1; k < nfft / 2; ++k)
    product[k] = spectrum[k] * (band[k] / std::max(full[k], floor * peak)) /
                 static_cast<long double>(nfft);
  std::vector<cld> back = oracle::dft(product, +1);
  back.resize(x.size());
  return back;
}

TEST(BandPass, MatchesTheDirectDftOfThePaddedSeries) {
  struct BandCase {
    int n, nfft;
    double dt, omega0, floor;
    std::vector<double> scales;
    std::vector<int> columns;  // from 1; empty: all
  };
  const std::vector<BandCase> cases = {
      {50, 128, 1.0, 6.0, 0.25, {2, 2.83, 4, 5.66, 8, 11.3, 16}, {}},
      {37, 256, 0.5, 12.0, 1e-3, {1, 1.41, 2, 2.83, 4, 5.66, 8}, {2, 3, 4}},
      {64, 64, 1.0, 6.0, 0.25, {2, 4, 8, 16}, {4}},
      {1, 16, 1.0, 6.0, 0.25, {2, 4}, {}},
  };
  std::uint32_t seed = 7;
  for (const auto &c : cases) {
    std::vector<double> x(c.n);
    long double size = 0;
    for (double &v : x) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<double>(seed) / 4294967296.0 - 0.5;
      size += std::fabs(v);
    }
    const std::vector<cld> want = band_pass_oracle(
        x, c.nfft, c.dt, c.omega0, c.floor, c.scales, c.columns);
    talvo::Grid grid{c.dt, talvo::Morlet{c.omega0}, c.scales.data(),
                     static_cast<talvo::index_t>(c.scales.size()), 1};
    grid.fft_length = c.nfft;
    std::vector<double> got(2 * c.n, kSentinel);
    const talvo::ComplexView<> rec{got.data(), got.data() + 1, 2, 0};
    ASSERT_TRUE(talvo::band_pass_engine(
        x.data(), c.n, grid, c.columns.empty() ? nullptr : c.columns.data(),
        static_cast<talvo::index_t>(c.columns.size()), c.floor, rec));
    for (int t = 0; t < c.n; ++t) {
      EXPECT_NEAR(got[2 * t], static_cast<double>(want[t].real()),
                  1e-13 * static_cast<double>(size))
          << "n " << c.n << " t " << t;
      EXPECT_NEAR(got[2 * t + 1], static_cast<double>(want[t].imag()),
                  1e-13 * static_cast<double>(size))
          << "n " << c.n << " t " << t;
    }
  }
}

TEST(BandPass, IsMadeOnlyForTheSeriesOwnTransform) {
  // The engine's own transform of x passes the check and gives the band-
  // pass unchanged; one part of it changed by 1e-9 of its column's largest,
  // or a NaN, does not.
  const int n = 40, nfft = 128;
  const std::vector<double> scales = {2, 2.83, 4, 5.66, 8};
  std::vector<double> x(n);
  for (int t = 0; t < n; ++t) x[t] = std::sin(0.7 * t) + 0.1 * t;
  for (int power : {0, 1, 2}) {
    talvo::Grid grid{1.0, talvo::Morlet{6.0}, scales.data(),
                     static_cast<talvo::index_t>(scales.size()), power};
    grid.fft_length = nfft;
    std::vector<double> z(2 * n * scales.size());
    bool finite = true;
    ASSERT_TRUE(talvo::forward_engine(x.data(), n, grid,
                                      talvo::ComplexColumns{z.data(), n, &finite}));
    std::vector<double> plain(2 * n), checked(2 * n);
    const talvo::ComplexView<> a{plain.data(), plain.data() + 1, 2, 0};
    const talvo::ComplexView<> b{checked.data(), checked.data() + 1, 2, 0};
    ASSERT_TRUE(talvo::band_pass_engine(x.data(), n, grid, nullptr, 0, 0.25, a));
    bool same = false;
    ASSERT_TRUE(talvo::band_pass_engine(x.data(), n, grid, nullptr, 0, 0.25, b,
                                        z.data(), 1e-12, &same));
    EXPECT_TRUE(same) << "power " << power;
    EXPECT_EQ(plain, checked) << "power " << power;
    double largest = 0;
    for (int t = 0; t < 2 * n; ++t)
      largest = std::max(largest, std::fabs(z[2 * n * 3 + t]));
    for (double change : {1e-9 * largest, std::numeric_limits<double>::quiet_NaN()}) {
      std::vector<double> changed = z;
      changed[2 * n * 3 + 17] += change;
      same = true;
      ASSERT_TRUE(talvo::band_pass_engine(x.data(), n, grid, nullptr, 0, 0.25,
                                          b, changed.data(), 1e-12, &same));
      EXPECT_FALSE(same) << "power " << power << " change " << change;
    }
  }
}

}  // namespace
