// Stand-ins for what the Monte-Carlo loops are given: deterministic
// deviates that are counted, a monitor that stops after a set number of
// surrogates, and a grid too long for the loops to keep its kernels.
#ifndef TALVO_TEST_LOOP_DOUBLES_H
#define TALVO_TEST_LOOP_DOUBLES_H

#include <vector>

#include "../../../src/analysis/coherence.h"

namespace talvo_test {

// Deterministic pseudo-random numbers in (-1, 1).
struct Lcg {
  unsigned long long s = 88172645463325252ULL;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
  }
};

// Deviates from the LCG, counted.
class Counted final : public talvo::NormalSource {
 public:
  double draw() override {
    ++drawn;
    return rng_.next();
  }
  talvo::index_t drawn = 0;

 private:
  Lcg rng_;
};

// Lets the loop go on while fewer than k surrogates are done.
class StopAfter final : public talvo::LoopMonitor {
 public:
  explicit StopAfter(talvo::index_t k) : k_(k) {}
  bool proceed(talvo::index_t done, talvo::index_t) override {
    return done < k_;
  }

 private:
  talvo::index_t k_;
};

// The scales given over and over, count of them in all: with one voice per
// octave (a boxcar that spans a scale alone) each keeps the thresholds it
// has alone, on a grid long enough that a loop no longer keeps the kernels
// of all its scales.
inline std::vector<double> repeated_scales(const std::vector<double> &scales,
                                           int count) {
  std::vector<double> out(count);
  for (int j = 0; j < count; ++j) out[j] = scales[j % scales.size()];
  return out;
}

}  // namespace talvo_test

#endif
