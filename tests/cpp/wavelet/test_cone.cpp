// The cone of influence: the period free of the edges, and the reach at a
// scale, which must pick exactly the rows whose period reaches the scale.
#include <gtest/gtest.h>

#include <cmath>

#include "../../../src/wavelet/cone.h"

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// sqrt(2) pi dt d / omega0 in long double, the closed form.
long double period_oracle(long double d, long double dt, long double omega0) {
  return std::sqrt(2.0L) * kPiL * dt * d / omega0;
}

TEST(Cone, PeriodIsTheClosedForm) {
  struct Case {
    long d;
    double dt, omega0;
  };
  const Case cases[] = {{0, 1.0, 6.0},         {1, 1.0, 6.0},
                        {50, 1.0, 6.0},        {7, 0.25, 6.0},
                        {1000, 1.0 / 12, 5.0}, {123456, 3.5, 20.0},
                        {-3, 1.0, 6.0}};
  for (const Case &c : cases) {
    const long double want = period_oracle(c.d, c.dt, c.omega0);
    const double got = talvo::Morlet{c.omega0}.cone_period(c.d, c.dt);
    EXPECT_LE(std::fabs(got - want), 4e-16L * std::fabs(want)) << c.d;
  }
  // As R rounds the formula sqrt(2) * pi * (dt * d) / omega0.
  EXPECT_EQ(talvo::Morlet{6.0}.cone_period(50, 1.0),
            std::sqrt(2.0) * M_PI * 50.0 / 6.0);
}

// The reach is the first distance whose period reaches the scale, for
// scales in general position, at the periods themselves (where a rounding
// of the quotient one way or the other would step past), just below and
// above them, and beyond the series.
TEST(Cone, ReachIsTheFirstDistanceWhosePeriodReachesTheScale) {
  const double grids[][2] = {
      {1.0, 6.0}, {0.25, 6.0}, {1.0 / 12, 5.0}, {3.0, 8.0}, {0.1, 6.0}};
  const talvo::index_t n = 4000;
  for (const auto &g : grids) {
    const double dt = g[0], omega0 = g[1];
    for (talvo::index_t d = 0; d < 300; ++d) {
      const double at = talvo::Morlet{omega0}.cone_period(d, dt);
      EXPECT_EQ(talvo::cone_reach(at, dt, talvo::Morlet{omega0}, n), d)
          << dt << " " << d;
      EXPECT_EQ(talvo::cone_reach(std::nextafter(at, 1e300), dt,
                                  talvo::Morlet{omega0}, n),
                d + 1)
          << dt << " " << d;
      if (d > 0) {
        EXPECT_EQ(talvo::cone_reach(std::nextafter(at, 0.0), dt,
                                    talvo::Morlet{omega0}, n),
                  d)
            << dt << " " << d;
      }
    }
    // A scale between two distances' periods, from the closed form.
    for (double s = 0.3; s < 500.0; s *= 1.37) {
      const long double q = s * omega0 / (std::sqrt(2.0L) * kPiL * dt);
      const auto want = static_cast<talvo::index_t>(std::ceil(q));
      if (want >= n) continue;
      EXPECT_EQ(talvo::cone_reach(s, dt, talvo::Morlet{omega0}, n), want)
          << dt << " " << s;
    }
  }
  EXPECT_EQ(talvo::cone_reach(1e6, 1.0, talvo::Morlet{6.0}, 100), 100);
  EXPECT_EQ(talvo::cone_reach(INFINITY, 1.0, talvo::Morlet{6.0}, 100), 100);
  EXPECT_EQ(talvo::cone_reach(NAN, 1.0, talvo::Morlet{6.0}, 100), 100);
  EXPECT_EQ(talvo::cone_reach(0.0, 1.0, talvo::Morlet{6.0}, 100), 0);
}

}  // namespace
