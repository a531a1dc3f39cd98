// The engine against the straightforward algorithm it replaced, on random
// calls: every output within 1e-12 of the bound its inputs put on it, and
// non-finite exactly where the straightforward algorithm's is (the rule of
// support/agreement.h).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "../../../src/wavelet/engine.h"
#include "../support/agreement.h"
#include "../../../support/reference.h"
#include "../support/series.h"
#include "talvo.h"

namespace {

using talvo_test::CoefMatrix;
using talvo_test::OneBased;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A random in-contract call: the sizes of the contract's edges and a few
// random ones, positive dt and omega0, and scales of every kind.
struct Call {
  int n;
  double dt, omega0;
  int power;
  std::vector<double> scales;
  std::vector<double> x;       // series for the forward transform
  std::vector<double> re, im;  // n x J coefficients, time-major
  std::string describe() const {
    std::ostringstream o;
    o << "n=" << n << " dt=" << dt << " omega0=" << omega0 << " power=" << power
      << " scales=";
    for (double s : scales) o << s << ",";
    return o.str();
  }
};

std::vector<int> sizes() {
  std::vector<int> n = {1, 2, 3, 4, 5, 6, 7, 5000};
  for (int p = 8; p <= 4096; p *= 2)
    for (int d : {-1, 0, 1}) n.push_back(p + d);
  std::mt19937 gen(2024);
  for (int k = 0; k < 12; ++k)
    n.push_back(std::uniform_int_distribution<int>(1, 5000)(gen));
  return n;
}

double pick(std::mt19937 &gen, std::initializer_list<double> values) {
  std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
  return *(values.begin() + d(gen));
}

// ordinary: the count of ordinary scales; when 0, 1 to 7 at random and
// then one of an odd kind. A repeat of the first scale ends the grid.
Call random_call(int n, std::uint32_t seed, bool with_bad_values,
                 int ordinary = 0) {
  std::mt19937 gen(seed);
  Call c;
  c.n = n;
  c.dt = pick(gen, {1.0, 0.01, 0.25, 3.7});
  // At times an omega0 of an odd kind: negative ones move the wavelet to
  // the other side of the spectrum, a subnormal one makes the arguments
  // underflow, a large one makes the wavelet's values hang on the last
  // bits of the arguments, +inf makes it NaN at every positive argument.
  c.omega0 = std::uniform_int_distribution<int>(0, 4)(gen)
                 ? pick(gen, {6.0, 2.0, 5.0, 12.0})
                 : pick(gen, {-6.0, -1e-8, 1e-321, 3000.0, kInf});
  c.power = std::uniform_int_distribution<int>(0, 3)(gen);
  const double span = c.dt * n;
  std::uniform_real_distribution<double> logu(std::log(2 * c.dt),
                                              std::log(span + 4 * c.dt));
  const int J =
      ordinary > 0 ? ordinary : std::uniform_int_distribution<int>(1, 7)(gen);
  for (int j = 0; j < J; ++j) c.scales.push_back(std::exp(logu(gen)));
  // Scales of every kind: negative, zero, repeated, tiny and huge.
  if (ordinary == 0)
    c.scales.push_back(
        pick(gen, {-3.0 * c.dt, 0.0, 1e-9, 1e9, 1e300, -1e-300}));
  c.scales.push_back(c.scales[0]);
  std::normal_distribution<double> normal(0.0, pick(gen, {1.0, 1e-200, 1e200}));
  const std::size_t nJ = static_cast<std::size_t>(n) * c.scales.size();
  for (int t = 0; t < n; ++t) c.x.push_back(normal(gen));
  for (std::size_t k = 0; k < nJ; ++k)
    c.re.push_back(normal(gen)), c.im.push_back(normal(gen));
  if (with_bad_values) {
    const double bad = pick(gen, {kNaN, kInf, -kInf});
    std::uniform_int_distribution<std::size_t> at(0, nJ - 1);
    // Half the time in the column before the repeat: the scale of the odd
    // kind where there is one, whose wavelet is often 0 at every bin, and
    // the value must poison all the same.
    const std::size_t J = c.scales.size();
    const std::size_t k = std::uniform_int_distribution<int>(0, 1)(gen)
                              ? at(gen)
                              : (at(gen) / J) * J + (J - 2);
    switch (std::uniform_int_distribution<int>(0, 2)(gen)) {
      case 0:
        c.x[k % n] = bad;
        break;
      case 1:
        c.re[k] = bad;
        break;
      default:
        c.im[k] = bad;
        break;
    }
  }
  return c;
}

// The engine's value against the straightforward one, under the rule of
// support/agreement.h.
::testing::AssertionResult agrees(double got, double want,
                                  const talvo_test::Expectation &e) {
  const std::string wrong = talvo_test::disagreement(got, want, e);
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong;
}

talvo_test::Expectation forward(const Call &c, double s) {
  return talvo_test::forward_expectation(c.x.data(), c.n, c.dt, c.omega0, s,
                                         c.power);
}

talvo_test::Expectation inverse(const Call &c, int power) {
  const auto columns = talvo_test::time_major_columns(c.re.data(), c.im.data(),
                                                      c.n, c.scales.size());
  return talvo_test::inverse_expectation(columns, c.dt, c.omega0, c.scales,
                                         power);
}

// The engine as the exported transforms reach it, or straight, with the
// FFT plan splitting in four steps from its shortest split length on, so
// that the split's passes meet every kind of call at small lengths too.
enum class Path { kExported, kSplitEarly };

void forward_into(const Call &c, OneBased &x, OneBased &scales, CoefMatrix &got,
                  Path path) {
  const int J = static_cast<int>(c.scales.size());
  if (path == Path::kExported) {
    cwt(x.get(), c.n, c.dt, c.omega0, scales.get(), J, got.m, c.power);
    return;
  }
  talvo::Grid g{c.dt, talvo::Morlet{c.omega0}, scales.get() + 1, J, c.power};
  g.four_step_from = 1;
  EXPECT_TRUE(talvo::forward_engine(x.get() + 1, c.n, g,
                                    talvo::MatrixRows<double>{got.m}));
}

void inverse_into(const Call &c, CoefMatrix &coef, OneBased &scales,
                  OneBased &got, Path path) {
  const int J = static_cast<int>(c.scales.size());
  if (path == Path::kExported) {
    invcwt(coef.m, c.n, c.dt, c.omega0, scales.get(), J, got.get(), c.power);
    return;
  }
  talvo::Grid g{c.dt, talvo::Morlet{c.omega0}, scales.get() + 1, J, c.power};
  g.four_step_from = 1;
  EXPECT_TRUE(talvo::inverse_engine(
      talvo::MatrixRows<const double>{coef.m}, c.n, g,
      talvo::ComplexView<>{got.get() + 1, got.get() + 2, 2}));
}

void forward_transforms(const std::vector<int> &ns, std::uint32_t seed,
                        bool bad, Path path, int ordinary = 0) {
  for (int n : ns) {
    const Call c = random_call(n, seed++, bad, ordinary);
    const int J = static_cast<int>(c.scales.size());
    OneBased x(n), scales(J);
    for (int t = 1; t <= n; ++t) x[t] = c.x[t - 1];
    for (int j = 1; j <= J; ++j) scales[j] = c.scales[j - 1];
    CoefMatrix got(2 * n, J, 0.0), want(2 * n, J, 0.0);
    forward_into(c, x, scales, got, path);
    reference::cwt(x.get(), n, c.dt, c.omega0, scales.get(), J, want.m,
                   c.power);
    for (int j = 1; j <= J; ++j) {
      const auto b = forward(c, c.scales[j - 1]);
      for (int r = 1; r <= 2 * n; ++r)
        ASSERT_TRUE(agrees(got.m[r][j], want.m[r][j], b))
            << "cwt " << c.describe() << " row " << r << " scale " << j;
    }
  }
}

void inverse_transforms(const std::vector<int> &ns, std::uint32_t seed,
                        bool bad, Path path, int ordinary = 0) {
  for (int n : ns) {
    const Call c = random_call(n, seed++, bad, ordinary);
    const int J = static_cast<int>(c.scales.size());
    CoefMatrix coef(2 * n, J, 0.0);
    for (int t = 0; t < n; ++t)
      for (int j = 0; j < J; ++j) {
        coef.m[2 * t + 1][j + 1] = c.re[t * J + j];
        coef.m[2 * t + 2][j + 1] = c.im[t * J + j];
      }
    OneBased scales(J), got(2 * n), want(2 * n);
    for (int j = 1; j <= J; ++j) scales[j] = c.scales[j - 1];
    inverse_into(c, coef, scales, got, path);
    reference::invcwt(coef.m, n, c.dt, c.omega0, scales.get(), J, want.get(),
                      c.power);
    const auto b = inverse(c, c.power);
    for (int k = 1; k <= 2 * n; ++k)
      ASSERT_TRUE(agrees(got[k], want[k], b))
          << "invcwt " << c.describe() << " at " << k;
  }
}

// Long lengths, nfft 8192 to 2^17: the plain stages, as the plan is built
// for them on most machines, and the four-step split when it is told to
// split early (the split lengths n1 x n2 of the long transforms).
const std::vector<int> kLong = {4097, 8191, 8193, 40000, 131072};

class Equivalence : public ::testing::TestWithParam<bool> {};

TEST_P(Equivalence, ForwardTransforms) {
  forward_transforms(sizes(), GetParam() ? 77 : 7, GetParam(), Path::kExported);
}

TEST_P(Equivalence, InverseTransforms) {
  inverse_transforms(sizes(), GetParam() ? 99 : 9, GetParam(), Path::kExported);
}

TEST_P(Equivalence, LongForwardTransforms) {
  forward_transforms(kLong, GetParam() ? 71 : 17, GetParam(), Path::kExported);
}

TEST_P(Equivalence, LongInverseTransforms) {
  inverse_transforms(kLong, GetParam() ? 91 : 19, GetParam(), Path::kExported);
}

TEST_P(Equivalence, ForwardTransformsSplitEarly) {
  forward_transforms(sizes(), GetParam() ? 78 : 8, GetParam(),
                     Path::kSplitEarly);
}

TEST_P(Equivalence, InverseTransformsSplitEarly) {
  inverse_transforms(sizes(), GetParam() ? 98 : 10, GetParam(),
                     Path::kSplitEarly);
}

TEST_P(Equivalence, LongTransformsSplitEarly) {
  forward_transforms(kLong, GetParam() ? 72 : 18, GetParam(),
                     Path::kSplitEarly);
  inverse_transforms(kLong, GetParam() ? 92 : 20, GetParam(),
                     Path::kSplitEarly);
}

// The time-major layouts take the scales a block at a time, eight or, in
// small calls, four, each block four scales at a time and the rest value
// by value: grids of 4, 5, 7 and 13 scales at lengths that take each
// block size and end inside a group of four times (701 points: blocks of
// 4, 4 + 1, 4 + 3, 4 + 4 + 4 + 1; 14001: one of 4, of 5, of 7, and
// 8 + 5), through the plain stages and the four-step split, whose first
// and last stages read and write the rows where the lengths allow and
// else move whole series; and 21 and 23 scales at 4001 points (8 + 8 + 5,
// 8 + 8 + 7) through the split's inverse, which there gathers whole
// series. Ordinary scales only: a scale of an odd kind can make a whole
// result NaN and hide a value moved wrong.
TEST_P(Equivalence, EveryShapeOfBlock) {
  std::uint32_t seed = GetParam() ? 61 : 6;
  for (int J : {4, 5, 7, 13})
    for (int n : {701, 14001})
      for (Path path : {Path::kExported, Path::kSplitEarly}) {
        forward_transforms({n}, seed++, GetParam(), path, J - 1);
        inverse_transforms({n}, seed++, GetParam(), path, J - 1);
      }
  for (int J : {21, 23})
    inverse_transforms({4001}, seed++, GetParam(), Path::kSplitEarly, J - 1);
}

// The host entries on the dyadic grid, time-major.
TEST_P(Equivalence, HostEntries) {
  std::mt19937 gen(GetParam() ? 5 : 3);
  for (int n : sizes()) {
    if (n > 3000) continue;  // the grid multiplies the reference's work
    Call c = random_call(n, static_cast<std::uint32_t>(gen()), GetParam());
    const int octaves = std::uniform_int_distribution<int>(0, 4)(gen);
    const int voices = std::uniform_int_distribution<int>(1, 5)(gen);
    const double smin = 2 * c.dt;
    const int J = octaves * voices + 1;
    c.scales.clear();
    for (int j = 0; j < J; ++j)
      c.scales.push_back(
          std::exp(std::log(2.0) * (static_cast<double>(j) / voices)) * smin);
    c.re.resize(static_cast<std::size_t>(n) * J);
    c.im.resize(static_cast<std::size_t>(n) * J);
    std::vector<double> got_re(n), got_im(n), want_re(n), want_im(n);
    invmorlet(c.re.data(), c.im.data(), &n, &c.dt, &smin, &octaves, &voices,
              &c.omega0, got_re.data(), got_im.data());
    reference::invmorlet(c.re.data(), c.im.data(), &n, &c.dt, &smin, &octaves,
                         &voices, &c.omega0, want_re.data(), want_im.data());
    const auto b = inverse(c, 1);
    for (int t = 0; t < n; ++t) {
      ASSERT_TRUE(agrees(got_re[t], want_re[t], b))
          << "invmorlet " << c.describe() << " t " << t;
      ASSERT_TRUE(agrees(got_im[t], want_im[t], b))
          << "invmorlet " << c.describe() << " t " << t;
    }
    std::vector<double> fre(c.re.size()), fim(c.re.size()), wre(c.re.size()),
        wim(c.re.size());
    cwtmorlet(c.x.data(), &n, &c.dt, &smin, &octaves, &voices, &c.omega0,
              &c.power, fre.data(), fim.data());
    reference::cwtmorlet(c.x.data(), &n, &c.dt, &smin, &octaves, &voices,
                         &c.omega0, &c.power, wre.data(), wim.data());
    for (int j = 0; j < J; ++j) {
      const auto b2 = forward(c, c.scales[j]);
      for (int t = 0; t < n; ++t) {
        ASSERT_TRUE(agrees(fre[t * J + j], wre[t * J + j], b2))
            << "cwtmorlet " << c.describe();
        ASSERT_TRUE(agrees(fim[t * J + j], wim[t * J + j], b2))
            << "cwtmorlet " << c.describe();
      }
    }
  }
}

// Calls the fuzzers found, where the engine once differed: an omega0 so
// large that the wavelet is non-zero only where a bin's argument equals
// omega0 to the last bit (here at the last positive bin, m = nfft/2 - 1,
// which the band once left out), and an omega0 so small that the
// arguments are subnormal.
TEST(EquivalenceFound, WaveletAtTheEdges) {
  struct Case {
    int n;
    double omega0, scale;
    int power;
  };
  const double huge = 0x1.84848484848ffp+133;  // 1.65e40
  for (const Case &k : {Case{4, huge, 4.0, -3}, Case{64, huge, 64.0 / 31, 1},
                        Case{907, 8.4e-322, 2.0, 1},
                        Case{907, 8.4e-322, 1.0, 0}, Case{1, -1e-8, 1.0, -3}}) {
    OneBased x(k.n), scales(1, k.scale);
    for (int t = 1; t <= k.n; ++t) x[t] = 1.0 + t % 3;
    CoefMatrix got(2 * k.n, 1, 0.0), want(2 * k.n, 1, 0.0);
    cwt(x.get(), k.n, 1.0, k.omega0, scales.get(), 1, got.m, k.power);
    reference::cwt(x.get(), k.n, 1.0, k.omega0, scales.get(), 1, want.m,
                   k.power);
    const auto e = talvo_test::forward_expectation(x.get() + 1, k.n, 1.0,
                                                   k.omega0, k.scale, k.power);
    for (int r = 1; r <= 2 * k.n; ++r)
      ASSERT_TRUE(agrees(got.m[r][1], want.m[r][1], e))
          << "n=" << k.n << " omega0=" << k.omega0 << " row " << r;
  }
}

// A reconstruction the fuzzer found from a subnormal coefficient (255
// units of the smallest subnormal) at a scale whose weight is large: the
// straightforward algorithm rounds f times the coefficient to the
// subnormal grid before the weight multiplies it, and is off by 2.5e-7
// relative; the allowance for that rounding grows with the weight. With
// one point (nfft = 2) the reconstruction is the closed form
// psi(arg of the Nyquist bin) w f0 a, against which the engine is held to
// double precision.
TEST(EquivalenceFound, SubnormalCoefficientUnderALargeWeight) {
  const int n = 1, octaves = 0, voices = 15;
  const double dt = 0x1.54d9a11b990dbp-28, omega0 = -0x1.2b8f5c28f5c29p-9,
               smin = 0x1.a21dbb8e190d6p-27;
  const double a = 255 * std::numeric_limits<double>::denorm_min();
  std::vector<double> re{a}, im{0.0};
  double got_re = -1, got_im = -1, want_re = -1, want_im = -1;
  invmorlet(re.data(), im.data(), &n, &dt, &smin, &octaves, &voices, &omega0,
            &got_re, &got_im);
  reference::invmorlet(re.data(), im.data(), &n, &dt, &smin, &octaves, &voices,
                       &omega0, &want_re, &want_im);
  const auto e =
      talvo_test::inverse_expectation({{a, 0.0}}, dt, omega0, {smin}, 1);
  EXPECT_TRUE(agrees(got_re, want_re, e));
  EXPECT_TRUE(agrees(got_im, want_im, e));
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double arg = (-pi / dt) * (omega0 / (2 * pi)) * smin;
  const long double psi =
      std::pow(pi, -0.25L) * std::exp(-(arg - omega0) * (arg - omega0) / 2);
  const long double exact =
      psi / std::sqrt((long double)smin) * std::sqrt(2 * pi / dt) / 2 * 255.0L;
  // In units of the smallest subnormal, where the result has ten digits.
  EXPECT_NEAR(got_re / std::numeric_limits<double>::denorm_min(),
              static_cast<double>(exact), 1e-9 * static_cast<double>(exact));
  EXPECT_EQ(got_im, 0.0);
}

// The engine's value against the straightforward one and against the
// long-double oracle, both under the rule of support/agreement.h.
void expect_both(double got, double want, const oracle::cld::value_type exact,
                 const talvo_test::Expectation &e, const std::string &where) {
  EXPECT_TRUE(agrees(got, want, e)) << where;
  if (oracle::extended_precision()) {
    EXPECT_TRUE(agrees(got, static_cast<double>(exact), e))
        << where << " (oracle)";
  }
}

// Columns in the wavelet's far tail: with omega0 above about 38.6 and scales
// whose bins all lie far below omega0, every value of the wavelet is below
// exp(-700), and the recurrence once started from an exponential that is 0
// or subnormal: the unit impulse of the first case gave W = 0 where the sum
// is 1.66e-203. In the first four the whole band is one run that starts
// below exp(-708). Each column is held to its own bound, B_s ~ 1e-202 in
// the first. The last two reach omega0 and descend into the subnormal range
// on its far side.
TEST(EquivalenceFound, WaveletFarTail) {
  struct Case {
    int n;
    double omega0, scale;
    bool impulse;
  };
  for (const Case &k :
       {Case{64, 45.0, 2.0 / 3, true}, Case{64, 40.0, 2.0 / 3, true},
        Case{64, 45.0, 2.0 / 3, false}, Case{256, 60.0, 0.9, false},
        Case{4096, 250.0, 1.9, false}, Case{1000, 45.0, 3.1, false}}) {
    std::vector<double> values(k.n, 0.0);
    if (k.impulse) {
      values[0] = 1.0;
    } else {
      values = talvo_test::random_series(k.n, 11);
    }
    OneBased x(k.n), scales(1, k.scale);
    for (int t = 1; t <= k.n; ++t) x[t] = values[t - 1];
    CoefMatrix got(2 * k.n, 1, 0.0), want(2 * k.n, 1, 0.0);
    cwt(x.get(), k.n, 1.0, k.omega0, scales.get(), 1, got.m, 1);
    reference::cwt(x.get(), k.n, 1.0, k.omega0, scales.get(), 1, want.m, 1);
    const std::vector<oracle::cld> exact = oracle::transform(
        std::vector<oracle::cld>(values.begin(), values.end()), 1.0L, k.omega0,
        k.scale, 1);
    const auto e = talvo_test::forward_expectation(values.data(), k.n, 1.0,
                                                   k.omega0, k.scale, 1);
    ASSERT_GT(e.bound, 0.0);
    for (int t = 1; t <= k.n; ++t) {
      std::ostringstream where;
      where << "n=" << k.n << " omega0=" << k.omega0 << " t " << t;
      expect_both(got.m[2 * t - 1][1], want.m[2 * t - 1][1],
                  exact[t - 1].real(), e, where.str() + " re");
      expect_both(got.m[2 * t][1], want.m[2 * t][1], exact[t - 1].imag(), e,
                  where.str() + " im");
    }
  }
}

// Random calls whose whole band lies in the far tail: omega0 from 30 to
// 250 and a scale that puts the Nyquist bin's argument 25 to 40 below
// omega0, so that every value of the column is below exp(-312) and many
// runs start below the normal range; series of every size.
TEST(EquivalenceFound, WaveletFarTailRandom) {
  // The bound's allowance for the straightforward algorithm's subnormal
  // wavelet values under a series of 1e200 is formed in long double; where
  // that is only double (valgrind) it is lost, while both results stay what
  // they are natively.
  if (!oracle::extended_precision())
    GTEST_SKIP() << "the bound's subnormal allowance needs the oracle's "
                    "extra bits";
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> omega(30.0, 250.0), below(25.0, 40.0);
  for (int k = 0; k < 200; ++k) {
    const int n = std::uniform_int_distribution<int>(2, 300)(gen);
    const double dt = pick(gen, {1.0, 0.01, 3.7}), omega0 = omega(gen);
    const double scale = 2 * dt * (1 - below(gen) / omega0);
    const int power = std::uniform_int_distribution<int>(-3, 3)(gen);
    const double size = pick(gen, {1.0, 1e-200, 1e200});
    const std::vector<double> values =
        talvo_test::random_series(n, static_cast<std::uint32_t>(gen()), size);
    OneBased x(n), scales(1, scale);
    for (int t = 1; t <= n; ++t) x[t] = values[t - 1];
    CoefMatrix got(2 * n, 1, 0.0), want(2 * n, 1, 0.0);
    cwt(x.get(), n, dt, omega0, scales.get(), 1, got.m, power);
    reference::cwt(x.get(), n, dt, omega0, scales.get(), 1, want.m, power);
    const auto e = talvo_test::forward_expectation(values.data(), n, dt, omega0,
                                                   scale, power);
    for (int r = 1; r <= 2 * n; ++r)
      ASSERT_TRUE(agrees(got.m[r][1], want.m[r][1], e))
          << "n=" << n << " dt=" << dt << " omega0=" << omega0
          << " scale=" << scale << " power=" << power << " row " << r;
  }
}

// The inverse once formed psi (w f0) before it touched the spectrum: with
// dt = 1e300 and smin = 6e300 the product went subnormal and the
// reconstruction lost all but a few digits; with dt = 1e-300 and a
// subnormal smin, w f0 overflowed and the reconstruction was NaN where the
// definition gives 1e115 and more.
TEST(EquivalenceFound, InverseFactorOrder) {
  struct Case {
    double dt, smin, size;
  };
  const int n = 4, octaves = 1, voices = 2, J = 3;
  const double omega0 = 17.58;
  for (const Case &k : {Case{1e300, 6e300, 1e290}, Case{1e300, 6e300, 1.0},
                        Case{1e200, 3e200, 1e150}, Case{1e-300, 5e-324, 1e-100},
                        Case{1e-300, 5e-324, 1e-200}}) {
    std::vector<double> re(n * J), im(n * J);
    for (int i = 0; i < n * J; ++i) {
      re[i] = k.size * std::cos(1.3 * i + 0.2);
      im[i] = k.size * std::sin(0.7 * i - 1.1);
    }
    std::vector<double> got_re(n), got_im(n), want_re(n), want_im(n);
    invmorlet(re.data(), im.data(), &n, &k.dt, &k.smin, &octaves, &voices,
              &omega0, got_re.data(), got_im.data());
    reference::invmorlet(re.data(), im.data(), &n, &k.dt, &k.smin, &octaves,
                         &voices, &omega0, want_re.data(), want_im.data());
    const auto columns =
        talvo_test::time_major_columns(re.data(), im.data(), n, J);
    std::vector<double> scales;
    std::vector<long double> exact_scales;
    std::vector<std::vector<oracle::cld>> complex_columns;
    for (int j = 0; j < J; ++j) {
      scales.push_back(
          std::exp(std::log(2.0) * (static_cast<double>(j) / voices)) * k.smin);
      exact_scales.push_back(scales.back());
      std::vector<oracle::cld> z;
      for (int t = 0; t < n; ++t)
        z.emplace_back(columns[j][2 * t], columns[j][2 * t + 1]);
      complex_columns.push_back(z);
    }
    const std::vector<oracle::cld> exact =
        oracle::inverse(complex_columns, k.dt, omega0, exact_scales, 1);
    const auto e =
        talvo_test::inverse_expectation(columns, k.dt, omega0, scales, 1);
    for (int t = 0; t < n; ++t) {
      std::ostringstream where;
      where << "dt=" << k.dt << " smin=" << k.smin << " size=" << k.size
            << " t " << t;
      ASSERT_TRUE(std::isfinite(got_re[t]) && std::isfinite(got_im[t]))
          << where.str();
      expect_both(got_re[t], want_re[t], exact[t].real(), e,
                  where.str() + " re");
      expect_both(got_im[t], want_im[t], exact[t].imag(), e,
                  where.str() + " im");
    }
  }
}

// Random reconstructions at the edges of the range: dt and smin from 1e-300
// to 1e300 (and a subnormal smin), coefficients from 1e-300 to 1e300, where
// w, f0 and the wavelet's values reach the limits in turn.
TEST(EquivalenceFound, InverseFactorOrderRandom) {
  std::mt19937 gen(17);
  for (int k = 0; k < 300; ++k) {
    const int n = std::uniform_int_distribution<int>(1, 64)(gen);
    const int octaves = std::uniform_int_distribution<int>(0, 2)(gen);
    const int voices = std::uniform_int_distribution<int>(1, 3)(gen);
    const int J = octaves * voices + 1;
    const double dt = pick(gen, {1e300, 1e200, 1e-200, 1e-300, 1.0});
    const double smin = pick(gen, {2 * dt, 6 * dt, 5e-324, 1e-300, 1e300, 2.0});
    const double omega0 = pick(gen, {6.0, 17.58, 30.0});
    const double size = pick(gen, {1.0, 1e-300, 1e-150, 1e150, 1e290});
    std::vector<double> re =
        talvo_test::random_series(static_cast<std::size_t>(n) * J,
                                  static_cast<std::uint32_t>(gen()), size);
    std::vector<double> im = talvo_test::random_series(
        re.size(), static_cast<std::uint32_t>(gen()), size);
    std::vector<double> got_re(n), got_im(n), want_re(n), want_im(n);
    invmorlet(re.data(), im.data(), &n, &dt, &smin, &octaves, &voices, &omega0,
              got_re.data(), got_im.data());
    reference::invmorlet(re.data(), im.data(), &n, &dt, &smin, &octaves,
                         &voices, &omega0, want_re.data(), want_im.data());
    std::vector<double> scales;
    for (int j = 0; j < J; ++j)
      scales.push_back(
          std::exp(std::log(2.0) * (static_cast<double>(j) / voices)) * smin);
    const auto e = talvo_test::inverse_expectation(
        talvo_test::time_major_columns(re.data(), im.data(), n, J), dt, omega0,
        scales, 1);
    for (int t = 0; t < n; ++t) {
      ASSERT_TRUE(agrees(got_re[t], want_re[t], e))
          << "n=" << n << " dt=" << dt << " smin=" << smin << " J=" << J
          << " omega0=" << omega0 << " size=" << size << " t " << t;
      ASSERT_TRUE(agrees(got_im[t], want_im[t], e))
          << "n=" << n << " dt=" << dt << " smin=" << smin << " J=" << J
          << " omega0=" << omega0 << " size=" << size << " t " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, Equivalence, ::testing::Values(false, true),
                         [](const auto &info) {
                           return info.param ? "NonFinite" : "Finite";
                         });

}  // namespace
