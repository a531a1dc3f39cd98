// What the benchmarks of the Monte-Carlo loops share: a normal generator
// of their own, a monitor that never stops, and the grid of scales and
// the cone-of-influence mask of the loops' job.
#ifndef TALVO_BENCH_SURROGATE_LOOPS_H
#define TALVO_BENCH_SURROGATE_LOOPS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "../src/analysis/coherence.h"
#include "../src/wavelet/cone.h"
#include "../src/wavelet/engine.h"

namespace bench {

class Normals final : public talvo::NormalSource {
 public:
  explicit Normals(unsigned long long seed) : engine_(seed) {}
  double draw() override { return normal_(engine_); }

 private:
  std::mt19937_64 engine_;
  std::normal_distribution<double> normal_;
};

class Quiet : public talvo::LoopMonitor {
 public:
  bool proceed(talvo::index_t, talvo::index_t) override { return true; }
};

// J = octaves x voices + 1 scales from smin on.
inline std::vector<double> octave_scales(double smin, int octaves, int voices) {
  std::vector<double> scales(octaves * voices + 1);
  for (std::size_t j = 0; j < scales.size(); ++j)
    scales[j] =
        std::exp(std::log(2.0) * (static_cast<double>(j) / voices)) * smin;
  return scales;
}

// Outside the cone of influence, the library's cone as R's coi_mask() has
// it: the rows at least the cone's reach from either end; n x J
// column-major.
inline std::vector<int> outside_cone(int n, double dt, double omega0,
                                     const std::vector<double> &scales) {
  const std::size_t J = scales.size();
  std::vector<int> mask(static_cast<std::size_t>(n) * J);
  for (std::size_t j = 0; j < J; ++j) {
    const talvo::index_t reach =
        talvo::cone_reach(scales[j], dt, talvo::Morlet{omega0}, n);
    for (int t = 0; t < n; ++t) mask[j * n + t] = std::min(t, n - 1 - t) >= reach;
  }
  return mask;
}

// The FFT length of R's analyses (analysis_fft_length() in R/cwt.R): the
// smallest power of two that holds n and three reaches of the largest
// scale's wavelet, at most 8 n. The loops from R run their transforms on
// it (2048 for 1000 points on 7 octaves from period 2).
inline talvo::index_t analysis_fft_length(int n, double largest, double omega0,
                                          double dt) {
  const double reach = largest * omega0 / (2.0 * 3.141592653589793) / dt;
  const double need =
      std::min(n + std::ceil(3.0 * reach - 1e-9), 8.0 * static_cast<double>(n));
  talvo::index_t length = 2;
  while (static_cast<double>(length) < need) length *= 2;
  return length;
}

// The job of a loop's benchmark from its command line [count [n [octaves
// [voices]]]] (1000 surrogates of 1000 points on 7 octaves of 12 voices by
// default), on dt = 1 from period 2 with omega0 = 6, on the FFT length
// R's coherence() and partial_coherence() pass.
struct LoopJob {
  LoopJob(int argc, char **argv)
      : count(argc > 1 ? std::atoi(argv[1]) : 1000),
        n(argc > 2 ? std::atoi(argv[2]) : 1000),
        octaves(argc > 3 ? std::atoi(argv[3]) : 7),
        voices(argc > 4 ? std::atoi(argv[4]) : 12),
        scales(octave_scales(smin, octaves, voices)),
        J(static_cast<int>(scales.size())),
        mask(outside_cone(n, dt, omega0, scales)) {}
  talvo::Grid grid() const {
    talvo::Grid g{dt, talvo::Morlet{omega0}, scales.data(), J,
                  talvo::kEnergyPower};
    g.fft_length = analysis_fft_length(n, scales.back(), omega0, dt);
    return g;
  }

  static constexpr double dt = 1.0, omega0 = 6.0, smin = 2.0;
  int count, n, octaves, voices;
  std::vector<double> scales;
  int J;
  std::vector<int> mask;
};

}  // namespace bench

#endif
