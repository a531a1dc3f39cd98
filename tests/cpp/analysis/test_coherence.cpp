// The coherence's smoothing against a direct long-double evaluation of its
// definition, from transforms given and from the series themselves a
// scale at a time (the loops' smoothing too, and their thresholds against
// the results' smoothing of the same surrogates), the cross-wavelet transform of two series against the
// product of their transforms in long double, and the Monte-Carlo loop's
// contract: the deviates it draws, its reproducibility, its stop, its
// empty scales, its kernels made once or per scale and its answer to
// memory that cannot be had. (The surrogates' AR(1) recursion is red_noise()'s,
// tested with the other analyses.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "../../../src/analysis/coherence.h"
#include "../../../src/analysis/red_noise.h"
#include "../../../src/wavelet/engine.h"
#include "../support/allocation_sweep.h"
#include "../support/loop_doubles.h"

namespace {

using talvo_test::Counted;
using talvo_test::Lcg;
using talvo_test::StopAfter;

using cld = long double;

struct Case {
  int n;
  double dt, omega0, voices;
  std::vector<double> scales;
};

// R^2 and phase by the definition: the Gaussian exp(-t^2 / (2 a^2)) over
// all samples, then the boxcar of 0.6 octaves with fractional ends.
void direct(const Case &c, const std::vector<double> &xr,
            const std::vector<double> &xi, const std::vector<double> &yr,
            const std::vector<double> &yi, std::vector<double> &rsq,
            std::vector<double> &phase) {
  const int n = c.n, J = static_cast<int>(c.scales.size());
  std::vector<cld> cre(n * J), cim(n * J), p(n * J), q(n * J);
  for (int j = 0; j < J; ++j) {
    const cld a = static_cast<cld>(c.scales[j]) * c.omega0 /
                  (2 * 3.14159265358979323846L);
    // The Gaussian's weights sum to 1 over all integers, a share of which
    // falls on the series.
    cld total = 0;
    const long reach = static_cast<long>(40 * a / c.dt) + 40;
    for (long m = -reach; m <= reach; ++m) {
      const cld d = m * static_cast<cld>(c.dt) / a;
      total += std::exp(-d * d / 2);
    }
    for (int t = 0; t < n; ++t)
      for (int u = 0; u < n; ++u) {
        const cld d = (t - u) * static_cast<cld>(c.dt) / a;
        const cld g = std::exp(-d * d / 2) / (total * a);
        const int k = u * J + j;
        const cld xa = xr[k], xb = xi[k], ya = yr[k], yb = yi[k];
        cre[j * n + t] += g * (xa * ya + xb * yb);
        cim[j * n + t] += g * (xb * ya - xa * yb);
        p[j * n + t] += g * (xa * xa + xb * xb);
        q[j * n + t] += g * (ya * ya + yb * yb);
      }
  }
  const cld h = 0.6L * c.voices / 2;
  rsq.assign(n * J, 0.0);
  phase.assign(n * J, 0.0);
  for (int j = 0; j < J; ++j)
    for (int t = 0; t < n; ++t) {
      cld C = 0, S = 0, P = 0, Q = 0;
      for (int k = -J; k <= J; ++k) {
        if (j + k < 0 || j + k >= J) continue;
        cld w = std::min<cld>(k + 0.5L, h) - std::max<cld>(k - 0.5L, -h);
        w = std::min<cld>(1, std::max<cld>(0, w));
        const int i = (j + k) * n + t;
        C += w * cre[i];
        S += w * cim[i];
        P += w * p[i];
        Q += w * q[i];
      }
      rsq[j * n + t] = static_cast<double>((C * C + S * S) / (P * Q));
      phase[j * n + t] = static_cast<double>(std::atan2(S, C));
    }
}

TEST(Coherence, SmoothingAgreesWithTheDirectSum) {
  const std::vector<Case> cases = {
      {23, 1.0, 6.0, 4.0, {0.3, 2.0, 2.8, 4.0, 5.7, 8.0}},  // below dt too
      {40,
       0.25,
       6.0,
       12.0,
       {0.5, 0.53, 0.56, 0.59, 0.63, 0.67, 0.71, 0.75, 0.79, 0.84, 0.89, 0.94,
        1.0, 1.06}},
      {31, 2.0, 8.0, 1.0, {4.0, 8.0, 16.0, 500.0, 1e5}},  // far beyond n dt
      {1, 1.0, 6.0, 3.0, {2.0, 2.5}},
      {64, 1.0, 6.0, 2.0, {3.0}},
  };
  Lcg rng;
  for (const Case &c : cases) {
    const int n = c.n, J = static_cast<int>(c.scales.size());
    std::vector<double> xr(n * J), xi(n * J), yr(n * J), yi(n * J);
    for (auto *v : {&xr, &xi, &yr, &yi})
      for (double &e : *v) e = rng.next();
    std::vector<double> rsq(n * J), phase(n * J), want_rsq, want_phase;
    const talvo::Grid g{c.dt, talvo::Morlet{c.omega0}, c.scales.data(), J,
                        talvo::kEnergyPower};
    ASSERT_TRUE(talvo::wavelet_coherence(
        talvo::ComplexView<const double>{xr.data(), xi.data(), J, 1},
        talvo::ComplexView<const double>{yr.data(), yi.data(), J, 1}, n, g,
        c.voices, talvo::CoherenceOut{rsq.data(), phase.data()}));
    direct(c, xr, xi, yr, yi, want_rsq, want_phase);
    for (int i = 0; i < n * J; ++i) {
      EXPECT_NEAR(rsq[i], want_rsq[i], 1e-12) << "n " << n << " at " << i;
      EXPECT_NEAR(phase[i], want_phase[i], 1e-10) << "n " << n << " at " << i;
    }
  }
}

// The loops' smoothing (a running sum over scales for the boxcar, the
// time smoothing written straight into its rows) against the same
// definition: R^2 and phase from its smoothed quantities to the bounds of
// the exact smoothing, with and without the kernels kept, on grids long
// enough that the running sum passes many scales, over powers that grow
// a thousandfold along them (its rounding follows the largest rows it
// has held).
TEST(Coherence, LoopsSmoothingAgreesWithTheDirectSum) {
  std::vector<double> many(61), wide(40);
  for (int j = 0; j < 61; ++j) many[j] = 2.0 * std::exp2(j / 12.0);
  for (int j = 0; j < 40; ++j) wide[j] = 1.5 * std::exp2(j / 8.0);
  const std::vector<Case> cases = {
      {23, 1.0, 6.0, 4.0, {0.3, 2.0, 2.8, 4.0, 5.7, 8.0}},
      {31, 2.0, 8.0, 1.0, {4.0, 8.0, 16.0, 500.0, 1e5}},
      {1, 1.0, 6.0, 3.0, {2.0, 2.5}},
      {64, 1.0, 6.0, 2.0, {3.0}},
      {150, 1.0, 6.0, 12.0, many},
      {97, 0.5, 6.0, 8.0, wide},
  };
  Lcg rng;
  for (const Case &c : cases) {
    const int n = c.n, J = static_cast<int>(c.scales.size());
    std::vector<double> xr(n * J), xi(n * J), yr(n * J), yi(n * J);
    for (auto *v : {&xr, &xi, &yr, &yi})
      for (double &e : *v) e = rng.next();
    // Powers growing along the scales: by 1000 over the grid.
    for (int t = 0; t < n; ++t)
      for (int j = 0; j < J; ++j) {
        const double grow = std::pow(1000.0, j / std::max(1.0, J - 1.0));
        xr[t * J + j] *= std::sqrt(grow);
        xi[t * J + j] *= std::sqrt(grow);
      }
    std::vector<double> want_rsq, want_phase;
    direct(c, xr, xi, yr, yi, want_rsq, want_phase);
    const talvo::Grid g{c.dt, talvo::Morlet{c.omega0}, c.scales.data(), J,
                        talvo::kEnergyPower};
    for (bool keep : {true, false}) {
      talvo::PairSmoothing s;
      ASSERT_TRUE(s.prepare(n, g, c.voices, keep, true, true));
      const talvo::ComplexView<const double> wx{xr.data(), xi.data(), J, 1},
          wy{yr.data(), yi.data(), J, 1};
      for (int run = 0; run < 2; ++run)  // a second run starts afresh
        for (int j = 0; j < J; ++j) {
          const talvo::Smoothed m = s.at(j, wx, wy);
          for (int t = 0; t < n; ++t) {
            const double rsq = (m.cre[t] * m.cre[t] + m.cim[t] * m.cim[t]) /
                               (m.p[t] * m.q[t]);
            const int i = j * n + t;
            EXPECT_NEAR(rsq, want_rsq[i], 1e-12) << "n " << n << " at " << i;
            EXPECT_NEAR(std::atan2(m.cim[t], m.cre[t]), want_phase[i], 1e-10)
                << "n " << n << " at " << i;
          }
        }
    }
  }
}

// The engine's transform of a series into time-major arrays, as direct()
// reads them: value (t, j) at t * J + j.
void transform(const std::vector<double> &x, const talvo::Grid &g,
               std::vector<double> &re, std::vector<double> &im) {
  const int n = static_cast<int>(x.size()), J = g.count;
  std::vector<double> z(2 * n * J);
  bool finite = true;
  ASSERT_TRUE(talvo::forward_engine(x.data(), n, g,
                                    talvo::ComplexColumns{z.data(), n, &finite}));
  ASSERT_TRUE(finite);
  re.assign(n * J, 0.0);
  im.assign(n * J, 0.0);
  for (int j = 0; j < J; ++j)
    for (int t = 0; t < n; ++t) {
      re[t * J + j] = z[2 * (j * n + t)];
      im[t * J + j] = z[2 * (j * n + t) + 1];
    }
}

// Two series of n values, y = coupling x + noise, and their transforms by
// the engine in the time-major arrays direct() reads.
struct Pair {
  std::vector<double> x, y, xr, xi, yr, yi;
};

Pair make_pair(const Case &c, const talvo::Grid &g, double coupling,
               Lcg &rng) {
  Pair p;
  for (int t = 0; t < c.n; ++t) {
    p.x.push_back(rng.next());
    p.y.push_back(coupling * p.x.back() + rng.next());
  }
  transform(p.x, g, p.xr, p.xi);
  transform(p.y, g, p.yr, p.yi);
  return p;
}

// From the series, each scale's columns made as the smoothing reaches
// them: R^2 and the phase of the definition on the engine's transforms,
// and the mask against thresholds, NaN among them (never above).
TEST(Coherence, FromTheSeriesAScaleAtATime) {
  const std::vector<Case> cases = {
      {37, 1.0, 6.0, 12.0, {2.0, 2.2, 2.4, 2.7, 3.0, 3.4, 3.8, 4.2, 4.7, 5.3,
                            6.0, 6.7, 7.5}},  // a boxcar of nine scales
      {50, 0.5, 6.0, 2.0, {1.0, 1.4, 2.0, 2.8, 4.0, 5.7, 8.0, 1e4}},
      {16, 1.0, 8.0, 1.0, {2.0}},
  };
  Lcg rng;
  for (const Case &c : cases) {
    const int n = c.n, J = static_cast<int>(c.scales.size());
    const talvo::Grid g{c.dt, talvo::Morlet{c.omega0}, c.scales.data(), J,
                        talvo::kEnergyPower};
    const Pair p = make_pair(c, g, 1.0, rng);
    std::vector<double> want_rsq, want_phase;
    direct(c, p.xr, p.xi, p.yr, p.yi, want_rsq, want_phase);
    std::vector<double> threshold(J), rsq(n * J), phase(n * J);
    for (int j = 0; j < J; ++j) threshold[j] = 0.2 + 0.6 * j / J;
    threshold[J / 2] = std::numeric_limits<double>::quiet_NaN();
    std::vector<int> mask(n * J, 7);
    EXPECT_EQ(talvo::series_coherence(
                  p.x.data(), p.y.data(), n, g, c.voices, threshold.data(),
                  talvo::CoherenceOut{rsq.data(), phase.data()}, mask.data()),
              talvo::Outcome::done);
    for (int j = 0; j < J; ++j)
      for (int t = 0; t < n; ++t) {
        const int i = j * n + t;
        EXPECT_NEAR(rsq[i], want_rsq[i], 1e-12) << "n " << n << " at " << i;
        EXPECT_NEAR(phase[i], want_phase[i], 1e-10) << "n " << n << " at " << i;
        EXPECT_EQ(mask[i], rsq[i] > threshold[j] ? 1 : 0) << "at " << i;
      }
  }
}

// W_x W_y*, its modulus and argument against the product of the engine's
// transforms in long double, and the mask against each scale's threshold.
TEST(Coherence, CrossWaveletFromTheSeries) {
  const std::vector<Case> cases = {
      {45, 1.0, 6.0, 4.0, {2.0, 2.4, 2.8, 3.4, 4.0, 1e3}},
      {1, 0.1, 6.0, 1.0, {0.2, 0.4}},
  };
  Lcg rng;
  for (const Case &c : cases) {
    const int n = c.n, J = static_cast<int>(c.scales.size());
    const talvo::Grid g{c.dt, talvo::Morlet{c.omega0}, c.scales.data(), J,
                        talvo::kEnergyPower};
    const Pair p = make_pair(c, g, 0.0, rng);
    std::vector<double> threshold(J, 0.05), cross(2 * n * J), power(n * J),
        phase(n * J);
    std::vector<int> mask(n * J, 7);
    EXPECT_EQ(talvo::series_cross_wavelet(
                  p.x.data(), p.y.data(), n, g, threshold.data(),
                  talvo::CrossOut{cross.data(), power.data(), phase.data(),
                                  mask.data()}),
              talvo::Outcome::done);
    for (int j = 0; j < J; ++j)
      for (int t = 0; t < n; ++t) {
        const int k = t * J + j, i = j * n + t;
        const cld a = p.xr[k], b = p.xi[k], u = p.yr[k], v = p.yi[k];
        const cld re = a * u + b * v, im = b * u - a * v;
        const double m = static_cast<double>(std::sqrt(re * re + im * im));
        const double tol = 1e-15 * (m + 1e-300);
        EXPECT_NEAR(cross[2 * i], static_cast<double>(re), tol) << i;
        EXPECT_NEAR(cross[2 * i + 1], static_cast<double>(im), tol) << i;
        EXPECT_NEAR(power[i], m, tol) << i;
        if (m > 1e-12) {
          EXPECT_NEAR(phase[i], static_cast<double>(std::atan2(im, re)),
                      1e-13) << i;
        }
        EXPECT_EQ(mask[i], power[i] > threshold[j] ? 1 : 0) << i;
      }
  }
}

// With one voice per octave the boxcar spans a scale alone, so a scale's
// threshold depends on its own R^2 only: a grid of the same three scales
// over and over, long enough that the loop no longer keeps the kernels of
// all scales and makes each anew per pair, gives the first three the
// thresholds of the three alone, whose kernels it keeps.
TEST(Coherence, KernelsKeptOrMadePerScaleAlike) {
  const int n = 100, pairs = 3, many = 16500;
  const std::vector<double> three = {4.0, 8.0, 16.0};
  const std::vector<double> repeated = talvo_test::repeated_scales(three, many);
  std::vector<int> mask(n * many, 1);
  const talvo::SurrogateDesign d{0.5, -0.2, pairs, 0.9, mask.data()};
  std::vector<double> kept(3), made(many);
  Counted na, nb;
  StopAfter never(pairs + 1);
  const talvo::Grid small{1.0, talvo::Morlet{6.0}, three.data(), 3,
                          talvo::kEnergyPower};
  const talvo::Grid large{1.0, talvo::Morlet{6.0}, repeated.data(), many,
                          talvo::kEnergyPower};
  ASSERT_EQ(talvo::coherence_thresholds(n, small, 1.0, d, na, never,
                                        kept.data()),
            talvo::Outcome::done);
  ASSERT_EQ(talvo::coherence_thresholds(n, large, 1.0, d, nb, never,
                                        made.data()),
            talvo::Outcome::done);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(made[j], kept[j]) << "scale " << j;
    EXPECT_EQ(made[many - 3 + j], kept[j]) << "scale " << j;
  }
}

TEST(Coherence, MonteCarloLoopContract) {
  const int n = 100, J = 3, pairs = 7;
  const std::vector<double> scales = {4.0, 8.0, 16.0};
  const talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J,
                      talvo::kEnergyPower};
  std::vector<int> mask(n * J, 1);
  for (int t = 0; t < n; ++t) mask[2 * n + t] = 0;  // the last scale: none
  const talvo::SurrogateDesign d{0.5, -0.2, pairs, 0.9, mask.data()};
  std::vector<double> a(J), b(J), c(J);
  Counted na, nb, nc;
  StopAfter never(pairs + 1), early(3);
  EXPECT_EQ(talvo::coherence_thresholds(n, g, 4.0, d, na, never, a.data()),
            talvo::Outcome::done);
  EXPECT_EQ(na.drawn, 2 * n * pairs);
  EXPECT_EQ(talvo::coherence_thresholds(n, g, 4.0, d, nb, never, b.data()),
            talvo::Outcome::done);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(a[j], b[j]);
    EXPECT_GT(a[j], 0.0);
    EXPECT_LT(a[j], 1.0);
  }
  EXPECT_TRUE(std::isnan(a[2]));
  EXPECT_EQ(talvo::coherence_thresholds(n, g, 4.0, d, nc, early, c.data()),
            talvo::Outcome::stopped);
  EXPECT_EQ(nc.drawn, 2 * n * 3);
  for (double v : c) EXPECT_TRUE(std::isnan(v));
  // The levels of the averages over time come from the same pairs: the
  // pointwise thresholds are unchanged, and an average lies in (0, 1),
  // below the pointwise level at the same quantile (it spreads less).
  std::vector<double> p(J), mean(J), q(J), stopped(J);
  Counted nd, ne;
  EXPECT_EQ(talvo::coherence_thresholds(n, g, 4.0, d, nd, never, p.data(),
                                        mean.data()),
            talvo::Outcome::done);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(p[j], a[j]);
    EXPECT_GT(mean[j], 0.0);
    EXPECT_LT(mean[j], a[j]);
  }
  EXPECT_TRUE(std::isnan(mean[2]));
  EXPECT_EQ(talvo::coherence_thresholds(n, g, 4.0, d, ne, early, q.data(),
                                        stopped.data()),
            talvo::Outcome::stopped);
  for (double v : stopped) EXPECT_TRUE(std::isnan(v));
}

// Every allocation of both, failed in turn: one message, NaN over the whole
// output, the failure reported, every block obtained given back.
// The loop's thresholds, pointwise and of the averages over time, against
// the same pairs' coherence by the exact smoothing of the results
// (series_coherence()), histogrammed alike: the loops' smoothing moves R^2
// by rounding alone, so the quantiles agree to far below the 1e-10 the
// loop promises, on a grid whose boxcar spans nine scales.
TEST(Coherence, LoopsThresholdsAreThoseOfTheExactSmoothing) {
  const int n = 300, pairs = 40;
  std::vector<double> scales(49);
  for (int j = 0; j < 49; ++j) scales[j] = 2.0 * std::exp2(j / 12.0);
  const int J = static_cast<int>(scales.size());
  talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J,
                talvo::kEnergyPower};
  g.fft_length = 1024;  // padded, as from R
  std::vector<int> mask(n * J);
  for (int j = 0; j < J; ++j)
    for (int t = 0; t < n; ++t)
      mask[j * n + t] = std::min(t, n - 1 - t) >= static_cast<int>(scales[j]);
  const double level = 0.9, voices = 12.0;
  const talvo::SurrogateDesign d{0.6, 0.2, pairs, level, mask.data()};
  std::vector<double> loop(J), loop_mean(J);
  Counted noise;
  StopAfter never(pairs + 1);
  ASSERT_EQ(talvo::coherence_thresholds(n, g, voices, d, noise, never,
                                        loop.data(), loop_mean.data()),
            talvo::Outcome::done);

  Counted replay;
  talvo::Histogram h = talvo::unit_histogram(), means = talvo::unit_histogram();
  ASSERT_TRUE(h.allocate(J) && means.allocate(J));
  std::vector<double> x(n), y(n), rsq(n * J), phase(n * J);
  std::vector<double> none(J, std::nan(""));
  std::vector<int> above(n * J);
  for (int k = 0; k < pairs; ++k) {
    talvo::red_noise(0.6, 1.0, n, replay, x.data());
    talvo::red_noise(0.2, 1.0, n, replay, y.data());
    talvo::remove_mean(x.data(), n);
    talvo::remove_mean(y.data(), n);
    ASSERT_EQ(talvo::series_coherence(x.data(), y.data(), n, g, voices,
                                      none.data(),
                                      talvo::CoherenceOut{rsq.data(),
                                                          phase.data()},
                                      above.data()),
              talvo::Outcome::done);
    for (int j = 0; j < J; ++j) {
      double sum = 0.0, count = 0.0;
      for (int t = 0; t < n; ++t) {
        if (!mask[j * n + t]) continue;
        h.add(j, rsq[j * n + t]);
        sum += rsq[j * n + t];
        count += 1.0;
      }
      if (count > 0.0) means.add(j, sum / count);
    }
  }
  for (int j = 0; j < J; ++j) {
    EXPECT_NEAR(loop[j], h.quantile(j, level), 1e-12) << "scale " << j;
    EXPECT_NEAR(loop_mean[j], means.quantile(j, level), 1e-12) << "scale " << j;
  }
}

TEST(Coherence, EveryAllocationFailure) {
  const int n = 300, J = 5, pairs = 3;
  const std::vector<double> scales = {2.0, 4.0, 8.0, 16.0, 32.0};
  const talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J,
                      talvo::kEnergyPower};
  std::vector<double> wr(n * J), wi(n * J);
  Lcg rng;
  for (int i = 0; i < n * J; ++i) wr[i] = rng.next(), wi[i] = rng.next();
  std::vector<int> mask(n * J, 1);
  const talvo::SurrogateDesign d{0.5, 0.2, pairs, 0.95, mask.data()};
  std::vector<double> rsq(n * J), phase(n * J), threshold(J), average(J);
  StopAfter never(pairs + 1);
  const auto coherence = [&] {
    return talvo::wavelet_coherence(
        talvo::ComplexView<const double>{wr.data(), wi.data(), J, 1},
        talvo::ComplexView<const double>{wi.data(), wr.data(), J, 1}, n, g, 4.0,
        talvo::CoherenceOut{rsq.data(), phase.data()});
  };
  const auto loop = [&] {
    Counted noise;
    return talvo::coherence_thresholds(n, g, 4.0, d, noise, never,
                                       threshold.data(), average.data()) ==
           talvo::Outcome::done;
  };
  std::vector<double> x(n), y(n), cross(2 * n * J), power(n * J);
  std::vector<int> flags(n * J);
  for (int t = 0; t < n; ++t) x[t] = rng.next(), y[t] = rng.next();
  const auto from_series = [&] {
    return talvo::series_coherence(
               x.data(), y.data(), n, g, 4.0, scales.data(),
               talvo::CoherenceOut{rsq.data(), phase.data()}, flags.data()) ==
           talvo::Outcome::done;
  };
  const auto cross_wavelet = [&] {
    return talvo::series_cross_wavelet(
               x.data(), y.data(), n, g, scales.data(),
               talvo::CrossOut{cross.data(), power.data(), phase.data(),
                               flags.data()}) == talvo::Outcome::done;
  };
  talvo_test::expect_every_allocation_fails_cleanly(coherence, {&rsq, &phase},
                                                    "coherence");
  talvo_test::expect_every_allocation_fails_cleanly(
      from_series, {&rsq, &phase}, "coherence from the series");
  talvo_test::expect_every_allocation_fails_cleanly(
      cross_wavelet, {&cross, &power, &phase}, "cross-wavelet transform");
  talvo_test::expect_every_allocation_fails_cleanly(
      loop, {&threshold, &average}, "loop");
}

}  // namespace
