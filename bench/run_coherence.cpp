// The Monte-Carlo significance of the wavelet coherence: `pairs` pairs of
// AR(1) surrogates of n points (default 1000 pairs, n = 1000, 7 octaves of
// 12 voices from period 2, 85 scales), one core, against one forward
// transform of one series on the same grid.
//
//     run_coherence [pairs [n [octaves [voices]]]]
//
// Prints the seconds of the loop, the time per pair, the time of one
// forward transform into the loop's layout (R's column-major complex
// matrix; median of 200 calls), their ratio, and the peers'
// published figures for the same job.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../src/wavelet/coherence.h"
#include "../src/wavelet/cone.h"
#include "../src/wavelet/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

class Normals final : public talvo::NormalSource {
 public:
  double draw() override { return normal_(engine_); }

 private:
  std::mt19937_64 engine_{20261222};
  std::normal_distribution<double> normal_;
};

class Quiet : public talvo::PairMonitor {
 public:
  bool proceed(talvo::index_t, talvo::index_t) override { return true; }
};

double forward_seconds(int n, const talvo::Grid &g) {
  std::vector<double> x(n), z(2 * static_cast<std::size_t>(n) * g.count);
  bool finite = true;
  for (int t = 0; t < n; ++t)
    x[t] = std::sin(0.37 * t) + 0.1 * std::cos(1.7 * t);
  std::vector<double> s;
  for (int k = 0; k < 201; ++k) {
    const auto t0 = Clock::now();
    talvo::forward_engine(x.data(), n, g,
                          talvo::ComplexColumns{z.data(), n, &finite});
    if (k > 0) s.push_back(seconds_since(t0));
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int n = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int octaves = argc > 3 ? std::atoi(argv[3]) : 7;
  const int voices = argc > 4 ? std::atoi(argv[4]) : 12;
  const int J = octaves * voices + 1;
  const double dt = 1.0, omega0 = 6.0, smin = 2.0;
  std::vector<double> scales(J);
  for (int j = 0; j < J; ++j)
    scales[j] =
        std::exp(std::log(2.0) * (static_cast<double>(j) / voices)) * smin;
  const talvo::Grid g{dt, omega0, scales.data(), J, talvo::kEnergyPower};

  // Outside the cone of influence, the library's cone as R's coi_mask()
  // has it: the rows at least the cone's reach from either end.
  std::vector<int> mask(static_cast<std::size_t>(n) * J);
  for (int j = 0; j < J; ++j) {
    const talvo::index_t reach = talvo::cone_reach(scales[j], dt, omega0, n);
    for (int t = 0; t < n; ++t)
      mask[static_cast<std::size_t>(j) * n + t] =
          std::min(t, n - 1 - t) >= reach;
  }
  const talvo::SurrogateDesign design{0.5, 0.3, pairs, 0.95, mask.data()};
  std::vector<double> threshold(J);
  Normals noise;
  Quiet quiet;

  // The transform's time before and after the loop, the lower of the two
  // medians: the machine is shared, and either may fall into a busy spell.
  const double before = forward_seconds(n, g);
  const auto t0 = Clock::now();
  const talvo::LoopEnd end =
      talvo::coherence_thresholds(n, g, static_cast<double>(voices), design,
                                  noise, quiet, threshold.data());
  const double total = seconds_since(t0);
  const double one = std::min(before, forward_seconds(n, g));
  if (end != talvo::LoopEnd::done) {
    std::fprintf(stderr, "the loop did not finish\n");
    return 1;
  }
  const double per_pair = total / pairs;
  std::printf(
      "coherence significance: %d surrogate pairs, n = %d, %d scales "
      "(%d octaves x %d voices + 1), one core\n",
      pairs, n, J, octaves, voices);
  std::printf("  loop:               %.3f s (target <= 10 s for 1000 pairs)\n",
              total);
  std::printf("  per pair:           %.3f ms\n", 1e3 * per_pair);
  std::printf(
      "  one forward transform of one series: %.3f ms; a pair costs "
      "%.1f of them (its 2 transforms, and %.3f ms of smoothing and "
      "reduction)\n",
      1e3 * one, per_pair / one, 1e3 * (per_pair - 2 * one));
  std::printf("  threshold at period %.3g: %.3f, at %.3g: %.3f\n",
              scales[J / 2], threshold[J / 2], scales[3 * J / 4],
              threshold[3 * J / 4]);
  if (pairs == 1000 && n == 1000) {
    std::printf(
        "  peers: 1000 randomisations of 1000 samples about 30 min "
        "(1.8 s a pair; %.0fx slower), the Python port 6 min "
        "(0.36 s a pair; %.0fx slower)\n",
        1800.0 / total, 360.0 / total);
  }
  return 0;
}
