// The weighted wavelet Z-transform of an uneven series, one core, against
// the straightforward evaluation of the same formulas over every point
// (support/wwz_direct.h, in double), and its Monte-Carlo test.
// Default job: 2000 points at gamma(2) spacings of mean 1 with a gap of
// 100 after the first third, 85 periods (7 octaves x 12 voices from twice
// the median spacing), 1000 regular shifts over the record, omega0 = 6;
// 300 red-noise surrogates.
//
//     run_wwz [n [shifts [octaves [voices [nsim]]]]]
//
// Prints the medians of the transform's time (of 5 calls), the time of
// the straightforward evaluation (once), their ratio, the largest
// relative difference between the two over the coefficients with N_eff
// >= 4, the surrogates' time, and the cost's growth with points, shifts
// and periods (each doubled in turn).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../src/analysis/wwz.h"
#include "../support/wwz_direct.h"
#include "surrogate_loops.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Job {
  Job(int n, int T, int octaves, int voices) : t(n), x(n), tau(T) {
    std::mt19937_64 rng(20270105);
    std::gamma_distribution<double> gap(2.0, 0.5);
    std::normal_distribution<double> e;
    double now = 0.0;
    for (int a = 0; a < n; ++a) {
      now += gap(rng) + (a == n / 3 ? 100.0 : 0.0);
      t[a] = now;
      x[a] = std::cos(2.0 * M_PI * now / 20.0) + e(rng);
    }
    std::vector<double> d(n - 1);
    for (int a = 1; a < n; ++a) d[a - 1] = t[a] - t[a - 1];
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    const double smin = 2.0 * d[d.size() / 2];
    for (int j = 0; j <= octaves * voices; ++j)
      omega.push_back(2.0 * M_PI /
                      (smin * std::exp(std::log(2.0) * j / voices)));
    for (int m = 0; m < T; ++m)
      tau[m] = t.front() + (t.back() - t.front()) * m / (T - 1.0);
  }
  talvo::UnevenSeries series() const {
    return {t.data(), x.data(), static_cast<talvo::index_t>(t.size())};
  }
  talvo::WwzGrid grid() const {
    return {omega.data(), static_cast<talvo::index_t>(omega.size()), tau.data(),
            static_cast<talvo::index_t>(tau.size()), c};
  }
  std::vector<double> t, x, tau, omega;
  double c = 1.0 / 72.0;
};

struct Out {
  explicit Out(std::size_t size)
      : wwz(size), amplitude(size), coef(2 * size), n_eff(size), weight(size) {}
  talvo::WwzOutput view() {
    return {wwz.data(), amplitude.data(), coef.data(), n_eff.data(),
            weight.data()};
  }
  std::vector<double> wwz, amplitude, coef, n_eff, weight;
};

double transform_seconds(const Job &job, Out &out, int calls) {
  std::vector<double> s;
  for (int k = 0; k < calls; ++k) {
    const auto t0 = Clock::now();
    if (talvo::wwz_transform(job.series(), job.grid(), out.view()) !=
        talvo::Outcome::done)
      std::exit(1);
    s.push_back(seconds_since(t0));
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  auto arg = [&](int k, int fallback) {
    return argc > k ? std::atoi(argv[k]) : fallback;
  };
  const int n = arg(1, 2000), T = arg(2, 1000), octaves = arg(3, 7),
            voices = arg(4, 12), nsim = arg(5, 300);
  const Job job(n, T, octaves, voices);
  const int J = static_cast<int>(job.omega.size());
  Out out(static_cast<std::size_t>(T) * J);
  const double fast = transform_seconds(job, out, 5);

  // The straightforward evaluation, once, and the agreement.
  const auto t0 = Clock::now();
  double worst = 0.0;
  for (int j = 0; j < J; ++j) {
    for (int m = 0; m < T; ++m) {
      const auto d = talvo_oracle::wwz_direct<double>(
          job.t.data(), job.x.data(), n, job.omega[j], job.tau[m], job.c);
      const std::size_t at = static_cast<std::size_t>(j) * T + m;
      if (!(d.n_eff >= 4.0)) continue;
      const double e1 =
          std::fabs(out.wwz[at] - d.wwz) / std::max(std::fabs(d.wwz), 1e-300);
      const double e2 = std::fabs(out.amplitude[at] - d.amplitude) /
                        std::max(d.amplitude, 1e-300);
      worst = std::max(worst, std::max(e1, e2));
    }
  }
  const double direct = seconds_since(t0);
  std::printf(
      "weighted wavelet Z-transform: %d uneven points, %d shifts, %d periods "
      "(%d octaves x %d voices + 1), one core\n",
      n, T, J, octaves, voices);
  std::printf("  windowed:          %.4f s (target <= 0.2 s)\n", fast);
  std::printf(
      "  straightforward:   %.3f s, %.1f times the windowed "
      "(target >= 20)\n",
      direct, direct / fast);
  std::printf(
      "  largest relative difference (N_eff >= 4): %.2e "
      "(target <= 1e-10)\n",
      worst);

  // The red-noise loop.
  std::vector<int> outside(static_cast<std::size_t>(T) * J, 1);
  std::vector<double> point(J), mean(J);
  bench::Normals noise(20270105);
  bench::Quiet quiet;
  const talvo::WwzNull q{5.0, 1.0, 0.95, nsim, false, outside.data()};
  const auto t1 = Clock::now();
  if (talvo::wwz_red_noise_quantiles(job.series(), job.grid(), q, noise, quiet,
                                     point.data(),
                                     mean.data()) != talvo::Outcome::done)
    return 1;
  const double loop = seconds_since(t1);
  std::printf(
      "  %d red-noise surrogates: %.2f s, %.1f ms each "
      "(target <= 20 s)\n",
      nsim, loop, 1e3 * loop / nsim);

  // Growth: each of points, shifts and periods doubled alone.
  const Job more_points(2 * n, T, octaves, voices);
  const Job more_shifts(n, 2 * T, octaves, voices);
  const Job more_periods(n, T, octaves, 2 * voices);
  Out o1(static_cast<std::size_t>(T) * J),
      o2(2 * static_cast<std::size_t>(T) * J),
      o3(static_cast<std::size_t>(T) * more_periods.omega.size());
  std::printf("  cost doubling points %.2fx, shifts %.2fx, periods %.2fx\n",
              transform_seconds(more_points, o1, 3) / fast,
              transform_seconds(more_shifts, o2, 3) / fast,
              transform_seconds(more_periods, o3, 3) / fast);
  return 0;
}
