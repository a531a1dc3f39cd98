// The three-series measures against the covariance matrix of the smoothed
// products taken from the pair coherence, and the Monte-Carlo loop's
// contract: the deviates it draws, its reproducibility, its stop, its
// empty scales and its answer to memory that cannot be had.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "../../src/wavelet/three_series.h"
#include "support/allocation_sweep.h"
#include "support/loop_doubles.h"

namespace {

using talvo_test::Counted;
using talvo_test::Lcg;
using talvo_test::StopAfter;

using cplx = std::complex<double>;

// Time-major transforms of J scales: {re, im, J, 1}.
struct Coefficients {
  std::vector<double> re, im;
  talvo::ComplexView<const double> strided(int J) const {
    return talvo::ComplexView<const double>{re.data(), im.data(), J, 1};
  }
};

// The smoothed coherency g_ab = sqrt(R^2) exp(i phase) of the pair
// coherence at every coefficient.
std::vector<cplx> coherency(const Coefficients &a, const Coefficients &b, int n,
                            const talvo::Grid &g, double voices) {
  const int J = g.count;
  std::vector<double> rsq(n * J), phase(n * J);
  EXPECT_TRUE(
      talvo::wavelet_coherence(a.strided(J), b.strided(J), n, g, voices,
                               talvo::CoherenceOut{rsq.data(), phase.data()}));
  std::vector<cplx> out(n * J);
  for (int i = 0; i < n * J; ++i)
    out[i] = std::polar(std::sqrt(rsq[i]), phase[i]);
  return out;
}

TEST(ThreeSeries, MeasuresFromTheCoherenciesOfThePairs) {
  // x and z related, y made of both and its own part: every measure away
  // from its bounds.
  const int n = 50, J = 4;
  const std::vector<double> scales = {2.0, 3.0, 4.5, 9.0};
  const talvo::Grid g{1.0, 6.0, scales.data(), J, 1};
  Lcg rng;
  Coefficients x, y, z;
  for (auto *c : {&x, &y, &z}) c->re.resize(n * J), c->im.resize(n * J);
  for (int i = 0; i < n * J; ++i) {
    x.re[i] = rng.next(), x.im[i] = rng.next();
    z.re[i] = 0.7 * x.re[i] + rng.next(), z.im[i] = 0.7 * x.im[i] + rng.next();
    y.re[i] = x.re[i] - z.im[i] + rng.next();
    y.im[i] = x.im[i] + z.re[i] + rng.next();
  }
  std::vector<double> partial(n * J), phase(n * J), multiple(n * J);
  ASSERT_TRUE(talvo::three_series_coherence(
      y.strided(J), x.strided(J), z.strided(J), n, g, 3.0,
      talvo::ThreeSeriesOut{partial.data(), phase.data(), multiple.data()}));
  const auto gyx = coherency(y, x, n, g, 3.0), gyz = coherency(y, z, n, g, 3.0),
             gxz = coherency(x, z, n, g, 3.0);
  for (int i = 0; i < n * J; ++i) {
    // Partial: the residuals' coherency, r = (g_yx - g_yz g_xz*) /
    // sqrt((1 - |g_yz|^2)(1 - |g_xz|^2)); multiple: 1 - (1 - |g_yz|^2)
    // (1 - |r|^2), the R^2 of y on z, then on what of x z leaves.
    const cplx r =
        (gyx[i] - gyz[i] * std::conj(gxz[i])) /
        std::sqrt((1.0 - std::norm(gyz[i])) * (1.0 - std::norm(gxz[i])));
    EXPECT_NEAR(partial[i], std::norm(r), 1e-10) << i;
    EXPECT_NEAR(phase[i], std::arg(r), 1e-8) << i;
    EXPECT_NEAR(multiple[i],
                1.0 - (1.0 - std::norm(gyz[i])) * (1.0 - std::norm(r)), 1e-10)
        << i;
    EXPECT_GE(multiple[i],
              std::max(std::norm(gyx[i]), std::norm(gyz[i])) - 1e-12);
  }
}

TEST(ThreeSeries, MonteCarloLoopContract) {
  const int n = 100, J = 3, triples = 6;
  const std::vector<double> scales = {4.0, 8.0, 16.0};
  const talvo::Grid g{1.0, 6.0, scales.data(), J, 1};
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

// Every allocation of both, failed in turn: one message, NaN over the whole
// output, the failure reported, every block obtained given back.
TEST(ThreeSeries, EveryAllocationFailure) {
  const int n = 200, J = 4, triples = 2;
  const std::vector<double> scales = {2.0, 4.0, 8.0, 16.0};
  const talvo::Grid g{1.0, 6.0, scales.data(), J, 1};
  std::vector<double> wr(n * J), wi(n * J);
  Lcg rng;
  for (int i = 0; i < n * J; ++i) wr[i] = rng.next(), wi[i] = rng.next();
  std::vector<int> mask(n * J, 1);
  const talvo::TripleDesign d{0.5, 0.2, 0.0, triples, 0.95, mask.data()};
  std::vector<double> partial(n * J), phase(n * J), multiple(n * J), tp(J),
      tm(J);
  StopAfter never(triples + 1);
  const talvo::ComplexView<const double> a{wr.data(), wi.data(), J, 1},
      b{wi.data(), wr.data(), J, 1}, c{wr.data(), wr.data(), J, 1};
  const auto measures = [&] {
    return talvo::three_series_coherence(
        a, b, c, n, g, 4.0,
        talvo::ThreeSeriesOut{partial.data(), phase.data(), multiple.data()});
  };
  const auto loop = [&] {
    Counted noise;
    return talvo::three_series_thresholds(n, g, 4.0, d, noise, never, tp.data(),
                                          tm.data()) == talvo::Outcome::done;
  };
  talvo_test::expect_every_allocation_fails_cleanly(
      measures, {&partial, &phase, &multiple}, "measures");
  talvo_test::expect_every_allocation_fails_cleanly(loop, {&tp, &tm}, "loop");
}

}  // namespace
