// The Monte-Carlo significance of the partial and multiple coherence
// against that of the coherence: `triples` AR(1) surrogate triples and as
// many pairs, of n points (default 1000 each, n = 1000, 7 octaves of 12
// voices from period 2, 85 scales), one core, one after the other in one
// process.
//
//     run_three_series [count [n [octaves [voices]]]]
//
// Prints the seconds of each loop and their ratio. Each loop runs twice
// and the lower time counts: the machine is shared, and either run may
// fall into a busy spell.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/analysis/coherence.h"
#include "../src/analysis/three_series.h"
#include "surrogate_loops.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const bench::LoopJob job(argc, argv);
  const int count = job.count, n = job.n, octaves = job.octaves,
            voices = job.voices, J = job.J;
  const std::vector<double> &scales = job.scales;
  const std::vector<int> &mask = job.mask;
  const talvo::Grid g = job.grid();
  std::vector<double> threshold(J), partial(J), multiple(J);
  bench::Normals noise(20261224);
  bench::Quiet quiet;
  double pairs_s = 1e300, triples_s = 1e300;
  for (int round = 0; round < 2; ++round) {
    const talvo::SurrogateDesign pd{0.5, 0.3, count, 0.95, mask.data()};
    auto t0 = Clock::now();
    if (talvo::coherence_thresholds(n, g, voices, pd, noise, quiet,
                                    threshold.data()) != talvo::Outcome::done)
      return 1;
    pairs_s = std::min(pairs_s, seconds_since(t0));
    const talvo::TripleDesign td{0.5, 0.3, 0.1, count, 0.95, mask.data()};
    t0 = Clock::now();
    if (talvo::three_series_thresholds(n, g, voices, td, noise, quiet,
                                       partial.data(), multiple.data()) !=
        talvo::Outcome::done)
      return 1;
    triples_s = std::min(triples_s, seconds_since(t0));
  }
  std::printf(
      "three-series significance: %d surrogates, n = %d, %d scales (%d "
      "octaves x %d voices + 1), one core\n",
      count, n, J, octaves, voices);
  std::printf("  coherence, pairs:                %.3f s (%.3f ms a pair)\n",
              pairs_s, 1e3 * pairs_s / count);
  std::printf(
      "  partial and multiple, triples:   %.3f s (%.3f ms a triple; both "
      "measures' thresholds from one loop)\n",
      triples_s, 1e3 * triples_s / count);
  std::printf("  ratio triples / pairs:           %.2f (target <= 2.5)\n",
              triples_s / pairs_s);
  std::printf("  thresholds at period %.3g: coherence %.3f, partial %.3f, "
              "multiple %.3f\n",
              scales[J / 2], threshold[J / 2], partial[J / 2], multiple[J / 2]);
  return 0;
}
