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
  std::vector<double>
      scales;  // J = octaves voices + 1 of them; none for J <= 0
  std::string describe() const {
    std::ostringstream o;
    o << " octaves=" << octaves << " voices=" << voices << " smin=" << smin;
    return o.str();
  }
};

inline DyadicGrid dyadic_grid(FuzzedDataProvider &in, const Setting &s) {
  DyadicGrid g;
  g.octaves = in.ConsumeIntegralInRange<int>(-1, 8);
  const int most = g.octaves > 0 ? 63 / g.octaves : 16;
  g.voices = in.ConsumeIntegralInRange<int>(-1, std::min(most, 16));
  g.smin = in.ConsumeBool() ? 2 * s.dt : any_scale(in, s.dt, s.n);
  const int J = g.octaves * g.voices + 1;
  for (int j = 1; j <= J; ++j)
    g.scales.push_back(
        std::exp(std::log(2.0) * (static_cast<double>(j - 1) / g.voices)) *
        g.smin);
  return g;
}

}  // namespace talvo_fuzz

#endif
