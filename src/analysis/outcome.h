// How a computation the host asked for ended, and who may end a long
// loop early.
// (src/analysis/, the statistics on the transform: they build on
// ../wavelet/ and ../numeric/, and only the host in ../host/ uses them.)
#ifndef TALVO_ANALYSIS_OUTCOME_H
#define TALVO_ANALYSIS_OUTCOME_H

#include "../numeric/arrays.h"

namespace talvo {

// done: the results are written. no_memory: an allocation failed.
// overflow: a result from finite input is not finite. bad_coefficients:
// an input coefficient is not finite. stopped: the loop's monitor ended
// it (an interrupt from the user).
enum class Outcome { done, no_memory, overflow, bad_coefficients, stopped };

// Told after every turn of a long loop (done of total turns); returning
// false ends the loop, which then releases its scratch and returns
// Outcome::stopped.
class LoopMonitor {
 public:
  virtual bool proceed(index_t done, index_t total) = 0;

 protected:
  ~LoopMonitor() = default;
};

// The monitor that never stops a loop.
class RunToEnd final : public LoopMonitor {
 public:
  bool proceed(index_t, index_t) override { return true; }
};

}  // namespace talvo

#endif
