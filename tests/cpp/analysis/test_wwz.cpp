// The weighted wavelet Z-transform against Foster's formulas evaluated
// directly in long double over every point (support/wwz_direct.h), on
// uneven times with a gap, on a regular and an irregular grid of shifts;
// the AR(1) recursion on uneven times; and the Monte-Carlo loop's
// quantiles against the same surrogates transformed one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../../../src/analysis/wwz.h"
#include "../../../support/wwz_direct.h"
#include "../support/allocation_sweep.h"
#include "../support/loop_doubles.h"

namespace {

using talvo::index_t;

class GaussSource final : public talvo::NormalSource {
 public:
  explicit GaussSource(unsigned seed) : rng_(seed) {}
  double draw() override { return normal_(rng_); }

 private:
  std::mt19937_64 rng_;
  std::normal_distribution<double> normal_;
};

class ListSource final : public talvo::NormalSource {
 public:
  explicit ListSource(std::vector<double> v) : v_(std::move(v)) {}
  double draw() override { return k_ < v_.size() ? v_[k_++] : 0.0; }

 private:
  std::vector<double> v_;
  std::size_t k_ = 0;
};

// n times with gamma(2) spacings of mean 1 from 1000 on, and a gap of 40
// after the first third; a sinusoid of period 12 and amplitude 2 in unit
// noise.
struct Uneven {
  explicit Uneven(index_t n, unsigned seed = 7) : t(n), x(n) {
    std::mt19937_64 rng(seed);
    std::gamma_distribution<double> gap(2.0, 0.5);
    std::normal_distribution<double> e;
    double now = 1000.0;
    for (index_t a = 0; a < n; ++a) {
      now += gap(rng) + (a == n / 3 ? 40.0 : 0.0);
      t[a] = now;
      x[a] = 2.0 * std::cos(2.0 * M_PI * now / 12.0 + 0.3) + e(rng);
    }
  }
  std::vector<double> t, x;
};

struct Result {
  Result(index_t T, index_t J)
      : wwz(T * J),
        amplitude(T * J),
        coef(2 * T * J),
        n_eff(T * J),
        weight(T * J) {}
  std::vector<double> wwz, amplitude, coef, n_eff, weight;
  talvo::WwzOutput out() {
    return {wwz.data(), amplitude.data(), coef.data(), n_eff.data(),
            weight.data()};
  }
};

// Every coefficient whose window holds at least 4 points in effect, to
// 1e-10 of the values' own size (the amplitude's for the coefficient).
void expect_direct(const Uneven &s, const std::vector<double> &omega,
                   const std::vector<double> &tau, double c) {
  const index_t n = s.t.size(), J = omega.size(), T = tau.size();
  Result r(T, J);
  ASSERT_EQ(talvo::wwz_transform({s.t.data(), s.x.data(), n},
                                 {omega.data(), J, tau.data(), T, c}, r.out()),
            talvo::Outcome::done);
  index_t checked = 0;
  for (index_t j = 0; j < J; ++j) {
    for (index_t m = 0; m < T; ++m) {
      const auto d = talvo_oracle::wwz_direct<long double>(
          s.t.data(), s.x.data(), n, omega[j], tau[m], c);
      const index_t at = j * T + m;
      // In the gap too: the reach of a shift there is set against its
      // nearest points' weights, not the window's peak.
      EXPECT_NEAR(r.n_eff[at], d.n_eff, 1e-10 * d.n_eff) << j << " " << m;
      EXPECT_NEAR(r.weight[at], d.weight, 1e-10 * d.weight) << j << " " << m;
      if (d.n_eff < 4.0) continue;
      ++checked;
      EXPECT_NEAR(r.wwz[at], d.wwz, 1e-10 * std::fabs(d.wwz) + 1e-13)
          << j << " " << m;
      EXPECT_NEAR(r.amplitude[at], d.amplitude, 1e-10 * d.amplitude + 1e-14)
          << j << " " << m;
      EXPECT_NEAR(r.coef[2 * at], d.re, 1e-10 * d.amplitude + 1e-14);
      EXPECT_NEAR(r.coef[2 * at + 1], d.im, 1e-10 * d.amplitude + 1e-14);
    }
  }
  EXPECT_GT(checked, T * J / 2);
}

TEST(Wwz, AgreesWithFostersFormulasOnRegularShifts) {
  const Uneven s(400);
  std::vector<double> omega, tau;
  for (int j = 0; j < 25; ++j)
    omega.push_back(2.0 * M_PI / (2.0 * std::pow(2.0, j / 4.0)));
  const double t0 = s.t.front(), t1 = s.t.back();
  for (int m = 0; m < 300; ++m) tau.push_back(t0 + (t1 - t0) * m / 299.0);
  expect_direct(s, omega, tau, 1.0 / 72.0);
  expect_direct(s, omega, tau, 1.0 / (8.0 * M_PI * M_PI));  // Foster's c
}

TEST(Wwz, AgreesWithFostersFormulasOnIrregularShifts) {
  const Uneven s(300, 11);
  std::vector<double> omega{2.0 * M_PI / 3.0, 2.0 * M_PI / 12.0,
                            2.0 * M_PI / 50.0};
  std::vector<double> tau;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(s.t.front(), s.t.back());
  for (int m = 0; m < 200; ++m) tau.push_back(u(rng));
  std::sort(tau.begin(), tau.end());
  expect_direct(s, omega, tau, 1.0 / 72.0);
}

TEST(Wwz, ShiftsBeyondTheWindowsHaveNoFit) {
  const double t[3] = {0.0, 1.0, 2.0}, x[3] = {1.0, -1.0, 1.0};
  const double omega[1] = {M_PI}, tau[2] = {1.0, 1000.0};
  Result r(2, 1);
  ASSERT_EQ(
      talvo::wwz_transform({t, x, 3}, {omega, 1, tau, 2, 1.0 / 72.0}, r.out()),
      talvo::Outcome::done);
  EXPECT_EQ(r.n_eff[1], 0.0);
  EXPECT_TRUE(std::isnan(r.wwz[1]) && std::isnan(r.amplitude[1]));
}

TEST(Wwz, RecursionOfUnevenAr1) {
  const double t[4] = {0.0, 0.5, 2.5, 2.6};
  ListSource e({1.0, -0.5, 2.0, 0.25});
  double x[4];
  talvo::uneven_red_noise(t, 4, 2.0, 3.0, e, x);
  double want = 3.0;
  EXPECT_NEAR(x[0], want, 1e-15);
  const double z[3] = {-0.5, 2.0, 0.25};
  for (int i = 1; i < 4; ++i) {
    const double phi = std::exp(-(t[i] - t[i - 1]) / 2.0);
    want = phi * want + 3.0 * std::sqrt(1.0 - phi * phi) * z[i - 1];
    EXPECT_NEAR(x[i], want, 1e-14) << i;
  }
  ListSource white({1.0, -0.5, 2.0, 0.25});
  talvo::uneven_red_noise(t, 4, 0.0, 3.0, white, x);
  EXPECT_EQ(x[1], -1.5);
  EXPECT_EQ(x[3], 0.75);
}

// The loop's quantiles are those of the same surrogates, centred and
// transformed one at a time, over the coefficients it is told to count.
TEST(Wwz, LoopQuantilesAreThoseOfTheSurrogatesTransformed) {
  const Uneven s(150, 5);
  const index_t n = s.t.size(), T = 60, J = 3, nsim = 40;
  const std::vector<double> omega{2.0 * M_PI / 4.0, 2.0 * M_PI / 10.0,
                                  2.0 * M_PI / 25.0};
  std::vector<double> tau(T);
  for (index_t m = 0; m < T; ++m)
    tau[m] = s.t.front() + (s.t.back() - s.t.front()) * m / (T - 1.0);
  std::vector<int> outside(T * J, 0);
  for (index_t k = 0; k < T * J; ++k) outside[k] = (k % T) > 5 && (k % T) < 50;
  const talvo::WwzGrid g{omega.data(), J, tau.data(), T, 1.0 / 72.0};
  const talvo::UnevenSeries times{s.t.data(), nullptr, n};
  for (bool detrend : {false, true}) {
    GaussSource a(99);
    talvo::RunToEnd run;
    std::vector<double> point(J), mean(J);
    const talvo::WwzNull q{3.0, 1.5, 0.9, nsim, detrend, outside.data()};
    ASSERT_EQ(talvo::wwz_red_noise_quantiles(times, g, q, a, run, point.data(),
                                             mean.data()),
              talvo::Outcome::done);
    GaussSource b(99);
    std::vector<std::vector<double>> z(J), p(J);
    std::vector<double> x(n);
    Result r(T, J);
    for (index_t k = 0; k < nsim; ++k) {
      talvo::uneven_red_noise(s.t.data(), n, 3.0, 1.5, b, x.data());
      // The centring by a direct least-squares fit of a line (or the mean).
      double tb = 0, xb = 0;
      for (index_t i = 0; i < n; ++i) tb += s.t[i], xb += x[i];
      tb /= n;
      xb /= n;
      double sxy = 0, sxx = 0;
      for (index_t i = 0; i < n; ++i)
        sxy += (s.t[i] - tb) * (x[i] - xb),
            sxx += (s.t[i] - tb) * (s.t[i] - tb);
      const double slope = detrend ? sxy / sxx : 0.0;
      for (index_t i = 0; i < n; ++i) x[i] -= xb + slope * (s.t[i] - tb);
      ASSERT_EQ(talvo::wwz_transform({s.t.data(), x.data(), n}, g, r.out()),
                talvo::Outcome::done);
      for (index_t j = 0; j < J; ++j) {
        double sum = 0;
        int count = 0;
        for (index_t m = 0; m < T; ++m) {
          if (!outside[j * T + m]) continue;
          z[j].push_back(r.wwz[j * T + m]);
          sum += r.amplitude[j * T + m] * r.amplitude[j * T + m];
          ++count;
        }
        p[j].push_back(sum / count);
      }
    }
    for (index_t j = 0; j < J; ++j) {
      // Within the histogram's bin and the empirical quantile's step.
      std::sort(z[j].begin(), z[j].end());
      std::sort(p[j].begin(), p[j].end());
      const double zl = z[j][static_cast<std::size_t>(0.9 * z[j].size()) - 1];
      const double zh = z[j][static_cast<std::size_t>(0.9 * z[j].size())];
      EXPECT_GE(point[j], zl * 0.995) << j;
      EXPECT_LE(point[j], zh * 1.005) << j;
      const double pl = p[j][static_cast<std::size_t>(0.9 * nsim) - 1];
      const double ph = p[j][static_cast<std::size_t>(0.9 * nsim)];
      EXPECT_GE(mean[j], pl * 0.995) << j;
      EXPECT_LE(mean[j], ph * 1.005) << j;
    }
  }
}

// The loop's histograms handed back: a run of 40 surrogates and the same
// 40 in runs of 25 and 15 give the same counts to the bit once summed,
// every counted coefficient counted once per surrogate, and the quantiles
// read from them are the loop's own.
TEST(Wwz, LoopCountsOfRunsInPartsMergeExactly) {
  const Uneven s(150, 5);
  const index_t n = s.t.size(), T = 60, J = 3;
  const std::vector<double> omega{2.0 * M_PI / 4.0, 2.0 * M_PI / 10.0,
                                  2.0 * M_PI / 25.0};
  std::vector<double> tau(T);
  for (index_t m = 0; m < T; ++m)
    tau[m] = s.t.front() + (s.t.back() - s.t.front()) * m / (T - 1.0);
  std::vector<int> outside(T * J, 0);
  for (index_t k = 0; k < T * J; ++k) outside[k] = (k % T) > 5 && (k % T) < 50;
  const talvo::WwzGrid g{omega.data(), J, tau.data(), T, 1.0 / 72.0};
  const talvo::UnevenSeries times{s.t.data(), nullptr, n};
  const index_t bins = talvo::wwz_histogram().bins();
  ASSERT_EQ(talvo::wwz_power_histogram().bins(), bins);
  const auto run = [&](GaussSource &noise, index_t nsim, double *counts,
                       double *mean_counts, double *point, double *mean) {
    talvo::RunToEnd to_end;
    talvo::WwzNull q{3.0, 1.5, 0.9, nsim, false, outside.data()};
    q.counts = counts;
    q.mean_counts = mean_counts;
    return talvo::wwz_red_noise_quantiles(times, g, q, noise, to_end, point,
                                          mean);
  };
  std::vector<double> whole(bins * J, 0.0), whole_mean(bins * J, 0.0);
  std::vector<double> parts(bins * J, 0.0), parts_mean(bins * J, 0.0);
  std::vector<double> point(J), mean(J), other(J), other_mean(J);
  GaussSource a(99), b(99);
  ASSERT_EQ(run(a, 40, whole.data(), whole_mean.data(), point.data(),
                mean.data()),
            talvo::Outcome::done);
  ASSERT_EQ(run(b, 25, parts.data(), parts_mean.data(), other.data(),
                other_mean.data()),
            talvo::Outcome::done);
  ASSERT_EQ(run(b, 15, parts.data(), parts_mean.data(), other.data(),
                other_mean.data()),
            talvo::Outcome::done);
  EXPECT_EQ(whole, parts);
  EXPECT_EQ(whole_mean, parts_mean);
  talvo::Histogram hz = talvo::wwz_histogram(), ha = talvo::wwz_power_histogram();
  ASSERT_TRUE(hz.allocate(J) && ha.allocate(J));
  std::copy(parts.begin(), parts.end(), hz.counts(0));
  std::copy(parts_mean.begin(), parts_mean.end(), ha.counts(0));
  for (index_t j = 0; j < J; ++j) {
    double total = 0.0, total_mean = 0.0;
    for (index_t k = 0; k < bins; ++k)
      total += parts[j * bins + k], total_mean += parts_mean[j * bins + k];
    EXPECT_EQ(total, 40.0 * 44.0) << j;
    EXPECT_EQ(total_mean, 40.0) << j;
    EXPECT_EQ(hz.quantile(j, 0.9), point[j]) << j;
    EXPECT_EQ(1.5 * 1.5 * ha.quantile(j, 0.9), mean[j]) << j;
  }
}

// Every allocation of the transform and of the loop, failed in turn: the
// failure reported, NaN over the whole output, every block given back;
// and a loop its monitor stops ends with NaN.
TEST(Wwz, EveryAllocationFailure) {
  const Uneven s(120, 9);
  const index_t n = s.t.size(), T = 40, J = 3;
  const std::vector<double> omega{2.0 * M_PI / 3.0, 2.0 * M_PI / 9.0,
                                  2.0 * M_PI / 27.0};
  std::vector<double> tau(T);
  for (index_t m = 0; m < T; ++m)
    tau[m] = s.t.front() + (s.t.back() - s.t.front()) * m / (T - 1.0);
  const talvo::WwzGrid g{omega.data(), J, tau.data(), T, 1.0 / 72.0};
  Result r(T, J);
  std::vector<int> outside(T * J, 1);
  std::vector<double> point(J), mean(J);
  const auto transform = [&] {
    return talvo::wwz_transform({s.t.data(), s.x.data(), n}, g, r.out()) ==
           talvo::Outcome::done;
  };
  const auto loop = [&] {
    talvo_test::Counted noise;
    talvo_test::StopAfter never(4);
    const talvo::WwzNull q{2.0, 1.0, 0.95, 3, false, outside.data()};
    return talvo::wwz_red_noise_quantiles({s.t.data(), nullptr, n}, g, q, noise,
                                          never, point.data(),
                                          mean.data()) == talvo::Outcome::done;
  };
  talvo_test::expect_every_allocation_fails_cleanly(
      transform, {&r.wwz, &r.amplitude, &r.coef, &r.n_eff, &r.weight},
      "weighted wavelet Z-transform");
  talvo_test::expect_every_allocation_fails_cleanly(loop, {&point, &mean},
                                                    "red-noise loop");
  talvo_test::Counted noise;
  talvo_test::StopAfter two(2);
  const talvo::WwzNull q{2.0, 1.0, 0.95, 5, false, outside.data()};
  EXPECT_EQ(
      talvo::wwz_red_noise_quantiles({s.t.data(), nullptr, n}, g, q, noise, two,
                                     point.data(), mean.data()),
      talvo::Outcome::stopped);
  for (double v : point) EXPECT_TRUE(std::isnan(v));
  for (double v : mean) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
