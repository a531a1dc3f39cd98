// The inverse transform and the host entry against the direct long-double
// sum over scales.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../support/oracle.h"
#include "../support/series.h"
#include "talvo.h"

namespace {

using talvo_test::cld;
using talvo_test::CoefMatrix;
using talvo_test::OneBased;

constexpr long double kTwoPi = oracle::kTwoPi;

// Bound on the reconstruction: sum over scales of |weight| sqrt(2pi/dt)
// ||column||_2.
long double bound(const std::vector<std::vector<cld>> &cols,
                  const std::vector<long double> &scales, double dt,
                  int power) {
  long double b = 0;
  for (std::size_t i = 0; i < scales.size(); ++i) {
    const long double w = std::fabs(1 / std::sqrt(std::pow(scales[i], power)));
    b += (std::isfinite(w) ? w : 0) * std::sqrt(kTwoPi / dt) *
         talvo_test::norm2(cols[i]);
  }
  return b;
}

std::vector<cld> interleaved(OneBased &rec, int n) {
  std::vector<cld> z(n);
  for (int t = 1; t <= n; ++t) z[t - 1] = cld(rec[2 * t - 1], rec[2 * t]);
  return z;
}

struct InvCase {
  int n;
  double dt, omega0;
  int power;
  std::vector<double> scales;
  bool real_only;  // imaginary rows all zero
};

TEST(Invcwt, MatchesTheDirectSum) {
  const std::vector<InvCase> cases = {
      {3, 1.0, 6.0, 1, {2.0, 4.0}, false},
      {4, 0.5, 6.0, 0, {1.0, 2.0, 4.0}, false},
      {7, 1.0, 6.0, 2, {2.0, 2.0, 3.0}, false},    // repeated scale
      {12, 2.0, 4.0, 1, {-3.0, 5.0, 9.0}, false},  // negative scale
      {16, 1.0, 6.0, 2, {-2.0, 8.0}, true},
      {31, 0.25, 8.0, 3, {0.5, 1.0, 2.0, 4.0}, true},
      {40, 1.0, 6.0, -1, {1e-2, 3.0, 1e5}, false},
  };
  std::uint32_t seed = 100;
  for (const auto &c : cases) {
    const int ns = static_cast<int>(c.scales.size());
    CoefMatrix coef(2 * c.n, ns, 0.0);
    for (int i = 1; i <= ns; ++i) {
      const auto re = talvo_test::random_series(c.n, seed++);
      const auto im = talvo_test::random_series(c.n, seed++);
      for (int t = 1; t <= c.n; ++t) {
        coef.m[2 * t - 1][i] = re[t - 1];
        coef.m[2 * t][i] = c.real_only ? 0.0 : im[t - 1];
      }
    }
    std::vector<std::vector<cld>> cols;
    for (int i = 1; i <= ns; ++i) cols.push_back(coef.column(i));
    std::vector<long double> sl(c.scales.begin(), c.scales.end());
    OneBased scales(ns), rec(2 * c.n + 1, -1.0);
    for (int i = 1; i <= ns; ++i) scales[i] = c.scales[i - 1];
    invcwt(coef.m, c.n, c.dt, c.omega0, scales.get(), ns, rec.get(), c.power);
    const auto want = oracle::inverse(cols, c.dt, c.omega0, sl, c.power);
    EXPECT_LE(talvo_test::max_error(interleaved(rec, c.n), want),
              1e-13L * bound(cols, sl, c.dt, c.power))
        << "n=" << c.n << " power=" << c.power;
    EXPECT_EQ(rec[2 * c.n + 1], -1.0);
  }
}

TEST(Invcwt, NothingToSumGivesZero) {
  // No scales, or n = 1 and 2 where every inner coefficient is 0.
  struct Z {
    int n, ns;
  };
  for (const Z z : {Z{5, 0}, Z{5, -3}, Z{1, 2}, Z{2, 2}}) {
    CoefMatrix coef(2 * z.n, 2, 3.0);
    OneBased scales(2, 4.0), rec(2 * z.n, 99.0);
    invcwt(coef.m, z.n, 1.0, 6.0, scales.get(), z.ns, rec.get(), 1);
    for (int k = 1; k <= 2 * z.n; ++k)
      EXPECT_EQ(rec[k], 0.0) << z.n << " " << z.ns;
  }
}

TEST(Invcwt, InfiniteCoefficientIsNotReportedAsZero) {
  CoefMatrix coef(4, 1, 1.0);
  coef.m[3][1] = std::numeric_limits<double>::infinity();
  OneBased scales(1, 4.0), rec(4, 0.0);
  invcwt(coef.m, 2, 1.0, 6.0, scales.get(), 1, rec.get(), 1);
  for (int k = 1; k <= 4; ++k) EXPECT_FALSE(std::isfinite(rec[k]));
}

// The host entry: flat time-major arrays, the dyadic grid, weight s^(-1/2).
// From 128 points the first stage of a block's FFTs reads the rows itself:
// blocks of eight scales and fewer, times running out inside a tile and
// inside a group of four, in the first quarter and in a later one.
struct EntryCase {
  int n, octaves, voices;
  double dt, smin, omega0;
};

TEST(Invmorlet, MatchesTheDirectSumOnTheDyadicGrid) {
  const std::vector<EntryCase> cases = {
      {4, 2, 1, 1.0, 2.0, 6.0},   // the layout case: J = 3
      {3, 0, 4, 1.0, 2.0, 6.0},   // J = 1, the single scale smin
      {10, 1, 4, 0.5, 1.0, 6.0},  // J = 5, ratio 2^(1/4)
      {33, 3, 3, 2.0, 4.0, 5.0}, {64, 4, 2, 1.0, 2.0, 8.0},
      {128, 1, 7, 1.0, 2.0, 6.0},  // J = 8, one full block, no padding
      {130, 2, 4, 0.5, 1.5, 6.0},  // J = 9, padded: 2 of 256 times
      {250, 3, 5, 1.0, 2.0, 6.0},  // J = 16, times end in the last tile
      {301, 4, 4, 2.0, 4.0, 7.0},  // J = 17, times end in the third quarter
  };
  std::uint32_t seed = 500;
  for (const auto &c : cases) {
    const int J = c.octaves * c.voices + 1;
    // Distinct values at every (t, j), so a swap of the layout shows.
    const auto flat_re = talvo_test::random_series(c.n * J, seed++);
    const auto flat_im = talvo_test::random_series(c.n * J, seed++);
    std::vector<std::vector<cld>> cols(J, std::vector<cld>(c.n));
    for (int t = 0; t < c.n; ++t)
      for (int j = 0; j < J; ++j)
        cols[j][t] = cld(flat_re[t * J + j], flat_im[t * J + j]);
    std::vector<long double> grid(J);
    for (int j = 0; j < J; ++j)
      grid[j] = c.smin * std::pow(2.0L, static_cast<long double>(j) / c.voices);
    std::vector<double> rec_re(c.n, 7.0), rec_im(c.n, 7.0);
    invmorlet(flat_re.data(), flat_im.data(), &c.n, &c.dt, &c.smin, &c.octaves,
              &c.voices, &c.omega0, rec_re.data(), rec_im.data());
    std::vector<cld> got(c.n);
    for (int t = 0; t < c.n; ++t) got[t] = cld(rec_re[t], rec_im[t]);
    const auto want = oracle::inverse(cols, c.dt, c.omega0, grid, 1);
    EXPECT_LE(talvo_test::max_error(got, want),
              1e-13L * bound(cols, grid, c.dt, 1))
        << "n=" << c.n << " octaves=" << c.octaves << " voices=" << c.voices;
  }
}

TEST(Invmorlet, SinglePointGivesZero) {
  const int n = 1, octaves = 2, voices = 3;
  const double dt = 1.0, smin = 2.0, omega0 = 6.0;
  std::vector<double> re(7, 1.5), im(7, -2.0), out_re(1, 9.0), out_im(1, 9.0);
  invmorlet(re.data(), im.data(), &n, &dt, &smin, &octaves, &voices, &omega0,
            out_re.data(), out_im.data());
  EXPECT_EQ(out_re[0], 0.0);
  EXPECT_EQ(out_im[0], 0.0);
}

}  // namespace
