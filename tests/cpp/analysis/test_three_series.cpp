// The three-series measures from the series against the pair coherences of
// the same series (the covariance matrix of the smoothed products), and the Monte-Carlo loop's
// contract: the deviates it draws, its reproducibility, its stop, its
// empty scales, its thresholds against the results' smoothing of the same
// surrogates and its answer to memory that cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "../../../src/analysis/red_noise.h"
#include "../../../src/analysis/three_series.h"
#include "../support/allocation_sweep.h"
#include "../support/loop_doubles.h"

namespace {

using talvo_test::Counted;
using talvo_test::Lcg;
using talvo_test::StopAfter;

using cplx = std::complex<double>;

// The smoothed coherency g_ab = sqrt(R^2) exp(i phase) of the pair
// coherence of the series a and b at every coefficient.
std::vector<cplx> coherency(const std::vector<double> &a,
                            const std::vector<double> &b, const talvo::Grid &g,
                            double voices) {
  const int n = static_cast<int>(a.size()), J = g.count;
  std::vector<double> rsq(n * J), phase(n * J), none(J, NAN);
  std::vector<int> mask(n * J);
  EXPECT_EQ(talvo::series_coherence(a.data(), b.data(), n, g, voices,
                                    none.data(),
                                    talvo::CoherenceOut{rsq.data(), phase.data()},
                                    mask.data()),
            talvo::Outcome::done);
  std::vector<cplx> out(n * J);
  for (int i = 0; i < n * J; ++i)
    out[i] = std::polar(std::sqrt(rsq[i]), phase[i]);
  return out;
}

// Series of n values, less their means.
std::vector<double> centred(std::vector<double> v) {
  talvo::remove_mean(v.data(), static_cast<talvo::index_t>(v.size()));
  return v;
}

struct Measures {
  std::vector<double> partial, phase, multiple;
  std::vector<int> partial_mask, multiple_mask;
};

Measures three_measures(const std::vector<double> &y,
                        const std::vector<double> &x,
                        const std::vector<double> &z, const talvo::Grid &g,
                        double voices, const std::vector<double> &threshold) {
  const int n = static_cast<int>(y.size()), J = g.count;
  Measures m{std::vector<double>(n * J), std::vector<double>(n * J),
             std::vector<double>(n * J), std::vector<int>(n * J),
             std::vector<int>(n * J)};
  EXPECT_EQ(talvo::series_three_coherence(
                y.data(), x.data(), z.data(), n, g, voices, threshold.data(),
                talvo::ThreeSeriesOut{talvo::ThreeMeasure::partial,
                                      m.partial.data(), m.phase.data(),
                                      m.partial_mask.data()}),
            talvo::Outcome::done);
  EXPECT_EQ(talvo::series_three_coherence(
                y.data(), x.data(), z.data(), n, g, voices, threshold.data(),
                talvo::ThreeSeriesOut{talvo::ThreeMeasure::multiple,
                                      m.multiple.data(), nullptr,
                                      m.multiple_mask.data()}),
            talvo::Outcome::done);
  return m;
}

TEST(ThreeSeries, MeasuresFromTheCoherenciesOfThePairs) {
  // x and z related, y made of both (z a few samples late) and its own
  // part: every measure away from its bounds. On the smallest FFT length
  // and on one padded further, as the analyses pad.
  const int n = 60, J = 4;
  const std::vector<double> scales = {2.0, 3.0, 4.5, 9.0};
  const std::vector<double> threshold = {0.2, NAN, 0.5, 0.8};
  for (const talvo::index_t nfft : {0, 256}) {
    talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J, 1};
    g.fft_length = nfft;
    Lcg rng;
    std::vector<double> x(n), y(n), z(n);
    for (int t = 0; t < n; ++t) x[t] = rng.next(), z[t] = rng.next();
    for (int t = 0; t < n; ++t) {
      z[t] += 0.7 * x[t];
      y[t] = x[t] + z[(t + 3) % n] + rng.next();
    }
    x = centred(x), y = centred(y), z = centred(z);
    const Measures m = three_measures(y, x, z, g, 3.0, threshold);
    const auto gyx = coherency(y, x, g, 3.0), gyz = coherency(y, z, g, 3.0),
               gxz = coherency(x, z, g, 3.0);
    for (int i = 0; i < n * J; ++i) {
      // Partial: the residuals' coherency, r = (g_yx - g_yz g_xz*) /
      // sqrt((1 - |g_yz|^2)(1 - |g_xz|^2)); multiple: 1 - (1 - |g_yz|^2)
      // (1 - |r|^2), the R^2 of y on z, then on what of x z leaves.
      const cplx r =
          (gyx[i] - gyz[i] * std::conj(gxz[i])) /
          std::sqrt((1.0 - std::norm(gyz[i])) * (1.0 - std::norm(gxz[i])));
      EXPECT_NEAR(m.partial[i], std::norm(r), 1e-10) << nfft << " " << i;
      EXPECT_NEAR(m.phase[i], std::arg(r), 1e-8) << nfft << " " << i;
      EXPECT_NEAR(m.multiple[i],
                  1.0 - (1.0 - std::norm(gyz[i])) * (1.0 - std::norm(r)),
                  1e-10)
          << nfft << " " << i;
      EXPECT_GE(m.multiple[i],
                std::max(std::norm(gyx[i]), std::norm(gyz[i])) - 1e-12);
      // Each mask: the measure above its scale's threshold, never where
      // that is NaN.
      const double level = threshold[i / n];
      EXPECT_EQ(m.partial_mask[i], m.partial[i] > level) << i;
      EXPECT_EQ(m.multiple_mask[i], m.multiple[i] > level) << i;
    }
  }
}

TEST(ThreeSeries, MonteCarloLoopContract) {
  const int n = 100, J = 3, triples = 6;
  const std::vector<double> scales = {4.0, 8.0, 16.0};
  const talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J, 1};
  std::vector<int> mask(n * J, 1);
  for (int t = 0; t < n; ++t) mask[2 * n + t] = 0;  // the last scale: none
  const talvo::TripleDesign d{0.5, -0.2, 0.3, triples, 0.9, mask.data()};
  std::vector<double> pa(J), ma(J), pb(J), mb(J), pc(J), mc(J);
  Counted na, nb, nc;
  StopAfter never(triples + 1), early(2);
  EXPECT_EQ(talvo::three_series_thresholds(n, g, 4.0, d, na, never, pa.data(),
                                           ma.data()),
            talvo::Outcome::done);
  EXPECT_EQ(na.drawn, 3 * n * triples);
  EXPECT_EQ(talvo::three_series_thresholds(n, g, 4.0, d, nb, never, pb.data(),
                                           mb.data()),
            talvo::Outcome::done);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(pa[j], pb[j]);
    EXPECT_EQ(ma[j], mb[j]);
    EXPECT_GT(pa[j], 0.0);
    EXPECT_LT(ma[j], 1.0);
    // The multiple coherence is at least each pair's, so its quantile is
    // above the partial's, which relates residuals only.
    EXPECT_GT(ma[j], pa[j]);
  }
  EXPECT_TRUE(std::isnan(pa[2]) && std::isnan(ma[2]));
  EXPECT_EQ(talvo::three_series_thresholds(n, g, 4.0, d, nc, early, pc.data(),
                                           mc.data()),
            talvo::Outcome::stopped);
  EXPECT_EQ(nc.drawn, 3 * n * 2);
  for (int j = 0; j < J; ++j)
    EXPECT_TRUE(std::isnan(pc[j]) && std::isnan(mc[j]));
}

// The levels of the averages over time come from the same draws: asking
// for them leaves the pointwise levels as they were, and an average over
// the admitted coefficients spreads less than they do, so its level lies
// below theirs (and above their median, where the averages gather).
TEST(ThreeSeries, AverageLevelsFromTheSameTriples) {
  const int n = 128, J = 3, triples = 40;
  const std::vector<double> scales = {4.0, 8.0, 16.0};
  const talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J, 1};
  std::vector<int> mask(n * J, 1);
  for (int t = 0; t < n; ++t) mask[2 * n + t] = 0;  // the last scale: none
  const talvo::TripleDesign d{0.5, -0.2, 0.3, triples, 0.9, mask.data()};
  std::vector<double> p(J), m(J), pq(J), mq(J), pav(J), mav(J), pmed(J),
      mmed(J);
  Counted na, nb, nc;
  StopAfter never(triples + 1);
  ASSERT_EQ(talvo::three_series_thresholds(n, g, 4.0, d, na, never, p.data(),
                                           m.data()),
            talvo::Outcome::done);
  ASSERT_EQ(talvo::three_series_thresholds(n, g, 4.0, d, nb, never, pq.data(),
                                           mq.data(), pav.data(), mav.data()),
            talvo::Outcome::done);
  EXPECT_EQ(na.drawn, nb.drawn);
  const talvo::TripleDesign half{0.5, -0.2, 0.3, triples, 0.5, mask.data()};
  std::vector<double> unused_p(J), unused_m(J);
  ASSERT_EQ(talvo::three_series_thresholds(n, g, 4.0, half, nc, never,
                                           unused_p.data(), unused_m.data(),
                                           pmed.data(), mmed.data()),
            talvo::Outcome::done);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(p[j], pq[j]);
    EXPECT_EQ(m[j], mq[j]);
    EXPECT_LT(pav[j], p[j]);
    EXPECT_LT(mav[j], m[j]);
    EXPECT_GT(pav[j], pmed[j]);
    EXPECT_GT(mav[j], mmed[j]);
  }
  EXPECT_TRUE(std::isnan(pav[2]) && std::isnan(mav[2]));
}

// With one voice per octave the boxcar spans a scale alone, so a scale's
// thresholds depend on its own measures only: a grid of the same three
// scales over and over, long enough that the loop no longer keeps the
// three pairs' kernels of all scales and makes each anew per triple, gives
// the first three and the last three the thresholds of the three alone,
// whose kernels it keeps.
TEST(ThreeSeries, KernelsKeptOrMadePerScaleAlike) {
  const int n = 100, triples = 3, many = 16500;
  const std::vector<double> three = {4.0, 8.0, 16.0};
  const std::vector<double> repeated = talvo_test::repeated_scales(three, many);
  std::vector<int> mask(n * many, 1);
  const talvo::TripleDesign d{0.5, -0.2, 0.3, triples, 0.9, mask.data()};
  std::vector<double> kept_p(3), kept_m(3), made_p(many), made_m(many);
  Counted na, nb;
  StopAfter never(triples + 1);
  const talvo::Grid small{1.0, talvo::Morlet{6.0}, three.data(), 3,
                          talvo::kEnergyPower};
  const talvo::Grid large{1.0, talvo::Morlet{6.0}, repeated.data(), many,
                          talvo::kEnergyPower};
  // The three pairs share one time smoothing: its kernels are kept as one
  // pair's loop keeps them.
  ASSERT_TRUE(talvo::keep_kernels(n, small));
  ASSERT_FALSE(talvo::keep_kernels(n, large));
  ASSERT_EQ(talvo::three_series_thresholds(n, small, 1.0, d, na, never,
                                           kept_p.data(), kept_m.data()),
            talvo::Outcome::done);
  ASSERT_EQ(talvo::three_series_thresholds(n, large, 1.0, d, nb, never,
                                           made_p.data(), made_m.data()),
            talvo::Outcome::done);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(made_p[j], kept_p[j]) << "scale " << j;
    EXPECT_EQ(made_m[j], kept_m[j]) << "scale " << j;
    EXPECT_EQ(made_p[many - 3 + j], kept_p[j]) << "scale " << j;
    EXPECT_EQ(made_m[many - 3 + j], kept_m[j]) << "scale " << j;
  }
}

// Every allocation of both, failed in turn: one message, NaN over the whole
// output, the failure reported, every block obtained given back.
// The loop's thresholds of both measures against the same triples'
// measures by the exact smoothing of the results
// (series_three_coherence()), histogrammed alike: the loops' smoothing
// moves them by rounding alone.
TEST(ThreeSeries, LoopsThresholdsAreThoseOfTheExactSmoothing) {
  const int n = 200, triples = 25;
  std::vector<double> scales(37);
  for (int j = 0; j < 37; ++j) scales[j] = 2.0 * std::exp2(j / 12.0);
  const int J = static_cast<int>(scales.size());
  talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J,
                talvo::kEnergyPower};
  g.fft_length = 512;
  std::vector<int> mask(n * J);
  for (int j = 0; j < J; ++j)
    for (int t = 0; t < n; ++t)
      mask[j * n + t] = std::min(t, n - 1 - t) >= static_cast<int>(scales[j]);
  const double level = 0.9, voices = 12.0, lag[3] = {0.5, 0.3, -0.2};
  const talvo::TripleDesign d{lag[0], lag[1], lag[2], triples, level,
                              mask.data()};
  std::vector<double> partial(J), multiple(J);
  Counted noise;
  StopAfter never(triples + 1);
  ASSERT_EQ(talvo::three_series_thresholds(n, g, voices, d, noise, never,
                                           partial.data(), multiple.data()),
            talvo::Outcome::done);

  Counted replay;
  talvo::Histogram hp = talvo::unit_histogram(), hm = talvo::unit_histogram();
  ASSERT_TRUE(hp.allocate(J) && hm.allocate(J));
  std::vector<double> series(3 * n), value(n * J), phase(n * J);
  std::vector<double> none(J, NAN);
  std::vector<int> above(n * J);
  for (int k = 0; k < triples; ++k) {
    for (int s = 0; s < 3; ++s) {
      talvo::red_noise(lag[s], 1.0, n, replay, series.data() + s * n);
      talvo::remove_mean(series.data() + s * n, n);
    }
    for (talvo::Histogram *h : {&hp, &hm}) {
      const talvo::ThreeSeriesOut out{h == &hp ? talvo::ThreeMeasure::partial
                                               : talvo::ThreeMeasure::multiple,
                                      value.data(), phase.data(), above.data()};
      ASSERT_EQ(talvo::series_three_coherence(
                    series.data(), series.data() + n, series.data() + 2 * n, n,
                    g, voices, none.data(), out),
                talvo::Outcome::done);
      for (int i = 0; i < n * J; ++i)
        if (mask[i]) h->add(i / n, value[i]);
    }
  }
  for (int j = 0; j < J; ++j) {
    EXPECT_NEAR(partial[j], hp.quantile(j, level), 1e-12) << "scale " << j;
    EXPECT_NEAR(multiple[j], hm.quantile(j, level), 1e-12) << "scale " << j;
  }
}

TEST(ThreeSeries, EveryAllocationFailure) {
  const int n = 200, J = 4, triples = 2;
  const std::vector<double> scales = {2.0, 4.0, 8.0, 16.0};
  const talvo::Grid g{1.0, talvo::Morlet{6.0}, scales.data(), J, 1};
  Lcg rng;
  std::vector<double> y(n), x(n), z(n), threshold(J, 0.5);
  for (int t = 0; t < n; ++t)
    y[t] = rng.next(), x[t] = rng.next(), z[t] = rng.next();
  std::vector<int> mask(n * J, 1), out_mask(n * J);
  const talvo::TripleDesign d{0.5, 0.2, 0.0, triples, 0.95, mask.data()};
  std::vector<double> partial(n * J), phase(n * J), multiple(n * J), tp(J),
      tm(J);
  StopAfter never(triples + 1);
  const auto measure = [&](talvo::ThreeMeasure which, double *value,
                           double *ph) {
    std::fill(out_mask.begin(), out_mask.end(), 1);
    const bool done =
        talvo::series_three_coherence(
            y.data(), x.data(), z.data(), n, g, 4.0, threshold.data(),
            talvo::ThreeSeriesOut{which, value, ph, out_mask.data()}) ==
        talvo::Outcome::done;
    // A failure leaves a mask all false.
    if (!done) {
      EXPECT_EQ(std::count(out_mask.begin(), out_mask.end(), 0), n * J);
    }
    return done;
  };
  const auto partial_measure = [&] {
    return measure(talvo::ThreeMeasure::partial, partial.data(), phase.data());
  };
  const auto multiple_measure = [&] {
    return measure(talvo::ThreeMeasure::multiple, multiple.data(), nullptr);
  };
  const auto loop = [&] {
    Counted noise;
    return talvo::three_series_thresholds(n, g, 4.0, d, noise, never, tp.data(),
                                          tm.data()) == talvo::Outcome::done;
  };
  talvo_test::expect_every_allocation_fails_cleanly(
      partial_measure, {&partial, &phase}, "partial");
  talvo_test::expect_every_allocation_fails_cleanly(
      multiple_measure, {&multiple}, "multiple");
  talvo_test::expect_every_allocation_fails_cleanly(loop, {&tp, &tm}, "loop");
  std::vector<double> ta(J), tb(J);
  const auto averaged_loop = [&] {
    Counted noise;
    return talvo::three_series_thresholds(n, g, 4.0, d, noise, never, tp.data(),
                                          tm.data(), ta.data(), tb.data()) ==
           talvo::Outcome::done;
  };
  talvo_test::expect_every_allocation_fails_cleanly(
      averaged_loop, {&tp, &tm, &ta, &tb}, "averaged loop");
}

}  // namespace
