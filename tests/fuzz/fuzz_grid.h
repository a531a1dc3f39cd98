// The dyadic grid of the .C entries as the fuzzer decodes it: octaves and
// voices such that J = octaves * voices + 1 <= 64 (J <= 0 and voices = 0
// included), smin of any kind, and the scales the entries derive from it.
#ifndef TALVO_FUZZ_GRID_H
#define TALVO_FUZZ_GRID_H

#include "fuzz_transforms.h"

namespace talvo_fuzz {

struct DyadicGrid {
  int octaves, voices;
  double smin;
  int J;                       // octaves * voices + 1, may be <= 0
  std::vector<double> scales;  // J of them when J > 0
};

inline DyadicGrid dyadic_grid(FuzzedDataProvider &in, const Setting &s) {
  DyadicGrid g;
  g.octaves = in.ConsumeIntegralInRange<int>(-1, 8);
  const int most = g.octaves > 0 ? 63 / g.octaves : 16;
  g.voices = in.ConsumeIntegralInRange<int>(-1, std::min(most, 16));
  g.smin = in.ConsumeBool() ? 2 * s.dt : any_scale(in, s.dt, s.n);
  g.J = g.octaves * g.voices + 1;
  for (int j = 1; j <= g.J; ++j)
    g.scales.push_back(
        std::exp(std::log(2.0) * (static_cast<double>(j - 1) / g.voices)) *
        g.smin);
  return g;
}

}  // namespace talvo_fuzz

#endif
