// The wavelet spectrum and the two normalisations, on closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "talvo.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char *what;
  // A tol of 0 demands exact equality, since the difference may then not exceed 0.
  double got, want, tol;
};

TEST(Morlet, ClosedForms) {
  // The scaling rows follow sqrt(s^power * 2pi/dt) / n: with s = 4, power 1, n = 2 and dt = 2pi
  // that is sqrt(4) / 2 = 1. The scalinv rows follow s^(-power/2), so a negative power multiplies:
  // s = 4, power -2 gives 4. The far tail is exp(-94^2 / 2) = exp(-4418), far below the smallest
  // double.
  const Case cases[] = {
      {"peak value at omega0", morletFD(6.0, 0, 6.0), 0.7511255444649425, 0},
      {"peak, any reserved", morletFD(2.5, -17, 2.5), 0.7511255444649425, 0},
      {"one unit off the peak", morletFD(7.0, 3, 6.0),
       0.7511255444649425 * std::exp(-0.5), 1e-16},
      {"zero frequency", morletFD(0.0, 1, 6.0), 0.0, 0},
      {"negative frequency", morletFD(-1.0, 1, 6.0), 0.0, 0},
      {"negative frequency at -omega0", morletFD(-6.0, 1, -6.0), 0.0, 0},
      {"NaN frequency", morletFD(kNaN, 1, 6.0), 0.0, 0},
      {"far tail underflows to 0", morletFD(100.0, 0, 6.0), 0.0, 0},
      {"scaling unit", scaling(1.0, 0, 1, kTwoPi), 1.0, 1e-16},
      {"scaling power 0", scaling(123.0, 0, 8, 0.5),
       std::sqrt(kTwoPi / 0.5) / 8, 1e-15},
      {"scaling power 1", scaling(4.0, 1, 2, kTwoPi), 1.0, 1e-16},
      {"scaling power 3", scaling(2.0, 3, 4, 1.0), std::sqrt(8.0 * kTwoPi) / 4,
       1e-15},
      {"scalinv(4, 2)", scalinv(4.0, 2), 0.25, 0},
      {"scalinv(s, 0)", scalinv(37.5, 0), 1.0, 0},
      {"scalinv(9, 1)", scalinv(9.0, 1), 1.0 / 3.0, 1e-16},
      {"scalinv(4, -2)", scalinv(4.0, -2), 4.0, 0},
  };
  // A NaN result fails here whatever its tolerance, so results expected to be NaN have their own
  // test below.
  for (const auto &c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
}

TEST(Morlet, NormalisationIsPiToTheMinusQuarterToTheLastBit) {
  EXPECT_EQ(morletFD(6.0, 0, 6.0), std::pow(3.141592653589793, -0.25));
}

TEST(Morlet, SquareRootOfNegativeIsNaN) {
  // The odd power keeps the scale's sign; an even one would cancel it and leave a real root.
  EXPECT_TRUE(std::isnan(scaling(-2.0, 1, 4, 1.0)));
  EXPECT_TRUE(std::isnan(scaling(1.0, 1, 4, -1.0)));
  EXPECT_TRUE(std::isnan(scalinv(-2.0, 1)));
}

}  // namespace
