// The wavelet spectrum and the two normalisations, on closed forms; the
// wavelet along a run of bins, against the formula in long double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "../../../src/wavelet/morlet.h"
#include "talvo.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char *what;
  double got, want, tol;
};

TEST(Morlet, ClosedForms) {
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
  for (const auto &c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
}

TEST(Morlet, NormalisationIsPiToTheMinusQuarterToTheLastBit) {
  EXPECT_EQ(morletFD(6.0, 0, 6.0), std::pow(3.141592653589793, -0.25));
}

TEST(Morlet, SquareRootOfNegativeIsNaN) {
  EXPECT_TRUE(std::isnan(scaling(-2.0, 1, 4, 1.0)));
  EXPECT_TRUE(std::isnan(scaling(1.0, 1, 4, -1.0)));
  EXPECT_TRUE(std::isnan(scalinv(-2.0, 1)));
}

// The recurrence along runs of every length from 1 to 300 bins, so through
// every count of stretches side by side and every length of the last one:
// each value within 1e-13 relative of pi^(-1/4) exp(-(arg - omega0)^2 / 2)
// in long double, beside what the rounding of the argument itself moves
// (and one step of the subnormal grid in the far tail), and nothing written
// past the run.
TEST(Morlet, RunsFollowTheSpectrumAtEveryBin) {
  struct Run {
    const char *what;
    double arg0, darg, omega0;
  };
  const Run runs[] = {
      {"through the peak", 0.05, 0.05, 6.0},
      {"falling, the bins' order reversed", 12.0, -0.03, 6.0},
      {"into the far tail, below DBL_MIN", 42.0, 0.02, 6.0},
      {"steps near the widest the recurrence takes", 0.3, 0.5, 20.0},
      {"omega0 far above the arguments, about DBL_MIN", 0.001, -6.18e-6, 37.67},
  };
  const long double norm = std::pow(3.141592653589793238L, -0.25L);
  constexpr double kSentinel = -1.0;
  constexpr long double kEps = std::numeric_limits<double>::epsilon();
  for (const Run &r : runs) {
    for (talvo::index_t count = 1; count <= 300; ++count) {
      std::vector<double> psi(count + 8, kSentinel);
      talvo::Morlet{r.omega0}.recurrence(r.arg0, r.darg, count, psi.data());
      for (talvo::index_t i = 0; i < count; ++i) {
        const long double u = (static_cast<long double>(r.arg0) +
                               i * static_cast<long double>(r.darg)) -
                              r.omega0;
        // The argument and u = arg - omega0 round in double, by a few ulps
        // of the larger of |arg| and |omega0|, and psi moves by |u| times
        // that, relative.
        const long double arg = std::max<long double>(
            std::fabs(r.arg0) + i * std::fabs(r.darg), std::fabs(r.omega0));
        const long double want = norm * std::exp(-u * u / 2);
        const long double tol =
            (1e-13L + 8 * kEps * std::fabs(u) * arg) * want + 5e-324L;
        ASSERT_LE(std::fabs(psi[i] - want), tol)
            << r.what << ", " << count << " bins, bin " << i;
      }
      for (talvo::index_t i = count; i < count + 8; ++i)
        ASSERT_EQ(psi[i], kSentinel) << r.what << ", " << count << " bins";
    }
  }
}

}  // namespace
