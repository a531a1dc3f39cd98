// four1 against a direct long-double DFT, and its closed-form edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../src/numeric/fft_plan.h"
#include "support/oracle.h"
#include "support/series.h"
#include "talvo.h"

namespace {

using talvo_test::cld;
using talvo_test::OneBased;

// Interleaved one-based array of the complex values z, with sentinels at
// index 0 and one past the end to show nothing outside is touched.
OneBased interleave(const std::vector<cld> &z) {
  OneBased d(2 * z.size() + 1, 0.0);
  d[0] = d[2 * z.size() + 1] = 777.0;
  for (std::size_t k = 0; k < z.size(); ++k) {
    d[2 * k + 1] = static_cast<double>(z[k].real());
    d[2 * k + 2] = static_cast<double>(z[k].imag());
  }
  return d;
}

std::vector<cld> deinterleave(OneBased &d, std::size_t n) {
  std::vector<cld> z(n);
  for (std::size_t k = 0; k < n; ++k) z[k] = cld(d[2 * k + 1], d[2 * k + 2]);
  return z;
}

std::vector<cld> random_complex(std::size_t n, std::uint32_t seed) {
  const auto re = talvo_test::random_series(n, seed);
  const auto im = talvo_test::random_series(n, seed + 1);
  std::vector<cld> z(n);
  for (std::size_t k = 0; k < n; ++k) z[k] = cld(re[k], im[k]);
  return z;
}

// Relative L2 error against the long-double DFT, for every power of two up
// to 2^12 and both signs, within c eps log2(n): radix-2 rounding and the
// twiddle recurrence each add a bounded error per stage (measured: about
// 2 eps log2(n) at n = 4096).
TEST(Four1, MatchesDirectDftWithErrorGrowingAsLogN) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (std::size_t n = 1; n <= 4096; n *= 2) {
    for (int sign : {-1, +1}) {
      const auto x = random_complex(n, static_cast<std::uint32_t>(n * 7 + sign + 2));
      OneBased d = interleave(x);
      four1(d.get(), static_cast<std::uint32_t>(n), sign);
      const auto want = oracle::dft(x, sign);
      std::vector<cld> diff(n);
      const auto got = deinterleave(d, n);
      for (std::size_t k = 0; k < n; ++k) diff[k] = got[k] - want[k];
      const long double rel = talvo_test::norm2(diff) / talvo_test::norm2(want);
      const double stages = n > 1 ? std::log2(static_cast<double>(n)) : 1.0;
      EXPECT_LT(rel, 4.0 * eps * stages) << "n=" << n << " sign=" << sign;
      EXPECT_EQ(d[0], 777.0);
      EXPECT_EQ(d[2 * n + 1], 777.0);
    }
  }
}

TEST(Four1, ForwardThenBackwardMultipliesByN) {
  for (std::size_t n : {2u, 16u, 1024u}) {
    const auto x = random_complex(n, 99);
    OneBased d = interleave(x);
    four1(d.get(), static_cast<std::uint32_t>(n), -1);
    four1(d.get(), static_cast<std::uint32_t>(n), +1);
    const auto back = deinterleave(d, n);
    for (std::size_t k = 0; k < n; ++k)
      EXPECT_LT(std::abs(back[k] / static_cast<long double>(n) - x[k]), 1e-14L) << n;
  }
}

struct ClosedForm {
  const char *what;
  std::vector<cld> in;
  std::vector<cld> out;  // for either sign
};

TEST(Four1, ClosedForms) {
  const cld a(1.5, -2), b(0.25, 4);
  const std::vector<ClosedForm> cases = {
      {"one point is left as it is", {a}, {a}},
      {"two points: sum and difference", {a, b}, {a + b, a - b}},
      {"impulse at 0 gives all ones", {1, 0, 0, 0, 0, 0, 0, 0},
       std::vector<cld>(8, cld(1, 0))},
      {"constant gives n at bin 0", {a, a, a, a}, {a * 4.0L, 0, 0, 0}},
  };
  for (const auto &c : cases)
    for (int sign : {-1, +1}) {
      OneBased d = interleave(c.in);
      four1(d.get(), static_cast<std::uint32_t>(c.in.size()), sign);
      const auto got = deinterleave(d, c.in.size());
      for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_LT(std::abs(got[k] - c.out[k]), 1e-15L) << c.what << " k=" << k;
    }
}

TEST(Four1, ZeroPointsTouchesNothing) {
  OneBased d(4, 3.0);
  four1(d.get(), 0, -1);
  for (double v : d.v) EXPECT_EQ(v, 3.0);
}

// The engine's FFT, split complex, both directions: an error that grows
// no faster than log n (measured: under 0.5 eps log2(n) to n = 4096).
TEST(FftPlan, MatchesDirectDftWithErrorGrowingAsLogN) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (std::size_t n = 1; n <= 4096; n *= 2) {
    talvo::FftPlan plan;
    ASSERT_TRUE(plan.prepare(static_cast<talvo::index_t>(n)));
    for (int sign : {-1, +1}) {
      const auto x = random_complex(n, static_cast<std::uint32_t>(3 * n + sign + 5));
      std::vector<double> re(n), im(n), wre(n), wim(n);
      for (std::size_t k = 0; k < n; ++k)
        re[k] = static_cast<double>(x[k].real()), im[k] = static_cast<double>(x[k].imag());
      const talvo::Split data{re.data(), im.data()}, work{wre.data(), wim.data()};
      const talvo::Split out = sign < 0 ? plan.forward(data, work) : plan.backward(data, work);
      const auto want = oracle::dft(x, sign);
      std::vector<cld> diff(n);
      for (std::size_t k = 0; k < n; ++k) diff[k] = cld(out.re[k], out.im[k]) - want[k];
      const long double rel = talvo_test::norm2(diff) / talvo_test::norm2(want);
      const double stages = n > 1 ? std::log2(static_cast<double>(n)) : 1.0;
      EXPECT_LT(rel, eps * stages) << "n=" << n << " sign=" << sign;
    }
  }
}

}  // namespace
