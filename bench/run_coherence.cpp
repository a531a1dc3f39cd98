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
// published figures for the same job. The transforms are on the FFT
// length R's coherence() gives them (bench::analysis_fft_length()).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/analysis/coherence.h"
#include "../src/wavelet/engine.h"
#include "surrogate_loops.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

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
  const bench::LoopJob job(argc, argv);
  const int pairs = job.count, n = job.n, octaves = job.octaves,
            voices = job.voices, J = job.J;
  const std::vector<double> &scales = job.scales;
  const std::vector<int> &mask = job.mask;
  const talvo::Grid g = job.grid();
  const talvo::SurrogateDesign design{0.5, 0.3, pairs, 0.95, mask.data()};
  std::vector<double> threshold(J);
  bench::Normals noise(20261222);
  bench::Quiet quiet;

  // The transform's time before and after the loop, the lower of the two
  // medians: the machine is shared, and either may fall into a busy spell.
  const double before = forward_seconds(n, g);
  const auto t0 = Clock::now();
  const talvo::Outcome end =
      talvo::coherence_thresholds(n, g, static_cast<double>(voices), design,
                                  noise, quiet, threshold.data());
  const double total = seconds_since(t0);
  const double one = std::min(before, forward_seconds(n, g));
  if (end != talvo::Outcome::done) {
    std::fprintf(stderr, "the loop did not finish\n");
    return 1;
  }
  const double per_pair = total / pairs;
  std::printf(
      "coherence significance: %d surrogate pairs, n = %d, %d scales "
      "(%d octaves x %d voices + 1), FFT length %ld as from R, one core\n",
      pairs, n, J, octaves, voices, static_cast<long>(g.fft_length));
  std::printf("  loop:               %.3f s (target <= 1.0 s for 1000 pairs)\n",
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
