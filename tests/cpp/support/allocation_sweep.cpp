/*
 * Counts a computation's requests under a fault that refuses none, then repeats it once per
 * request with that one refused, checking the result, the blocks left, the console and the
 * outputs.
 */
#include "allocation_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "console_capture.h"
#include "malloc_fault.h"

namespace talvo_test {

void expect_every_allocation_fails_cleanly(
    const std::function<bool()> &run,
    const std::vector<const std::vector<double> *> &outputs,
    const std::string &what) {
  long total = 0;
  {
    MallocFault count(~std::size_t{0});
    ASSERT_TRUE(run()) << what;
    total = count.calls();
  }
  ASSERT_GT(total, 0) << what;
  for (long k = 1; k <= total; ++k) {
    // Messages pile up across runs, so each k starts empty; otherwise the count of one would fail
    // from k = 2 on.
    clear_console();
    bool ok = true;
    long live = 0;
    {
      MallocFault fault(~std::size_t{0}, k);
      ok = run();
      live = fault.live();
    }
    EXPECT_FALSE(ok) << what << " k=" << k;
    EXPECT_EQ(live, 0) << what << " k=" << k;
    EXPECT_EQ(console().size(), 1u) << what << " k=" << k;
    for (const std::vector<double> *out : outputs)
      for (double v : *out) ASSERT_TRUE(std::isnan(v)) << what << " k=" << k;
  }
}

}  // namespace talvo_test
