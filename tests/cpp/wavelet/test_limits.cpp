// The 32-bit contract at its ends: lengths, grid sizes and array sizes are
// formed in 64 bits, so the largest ints give exact sizes, and a call whose
// arrays could not even exist is refused without touching them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "../../../src/wavelet/dyadic.h"
#include "../../../src/wavelet/engine.h"
#include "../support/console_capture.h"
#include "../support/malloc_fault.h"
#include "talvo.h"

namespace {

TEST(Limits, LengthsAndGridSizesAtTheLargestInts) {
  struct Case {
    talvo::index_t n, nfft;
  };
  for (const Case c :
       {Case{1 << 30, 1 << 30}, Case{(1 << 30) + 1, talvo::index_t{1} << 31},
        Case{INT_MAX, talvo::index_t{1} << 31}})
    EXPECT_EQ(talvo::padded_length(c.n), c.nfft) << c.n;
  const talvo::index_t big = INT_MAX;
  EXPECT_EQ(talvo::grid_size(INT_MAX, INT_MAX), big * big + 1);
  EXPECT_EQ(talvo::grid_size(INT_MIN, 1), 0);
  EXPECT_EQ(talvo::grid_size(-1, -1), 2);
}

// n = INT_MAX with no scales: nothing to compute and nothing written. The
// arrays are one element long, so that AddressSanitizer sees any access
// beyond what the call may touch.
TEST(Limits, LongestSeriesWithoutScalesTouchesNothing) {
  const int n = INT_MAX, none = 0, octaves = -1, voices = 2, power = 1;
  const double dt = 1.0, smin = 2.0, w0 = 6.0;
  std::vector<double> x(1, 1.0), re(1, -5.0), im(1, -5.0), scales(1, 2.0);
  double *row[2] = {re.data(), im.data()};
  talvo_test::clear_console();
  cwt(x.data(), n, dt, w0, scales.data(), none, row, power);
  cwtmorlet(x.data(), &n, &dt, &smin, &octaves, &voices, &w0, &power, re.data(),
            im.data());
  EXPECT_EQ(re[0], -5.0);
  EXPECT_EQ(im[0], -5.0);
  EXPECT_TRUE(talvo_test::console().empty());
}

// n = INT_MAX on a grid of (2^31 - 1)^2 + 1 scales: n J leaves 64 bits, so
// no caller can hold the output; the scale list is refused (one message)
// and nothing is written.
TEST(Limits, OutputBeyondSixtyFourBitsIsRefused) {
  const int n = INT_MAX, octaves = INT_MAX, voices = INT_MAX, power = 1;
  const double dt = 1.0, smin = 2.0, w0 = 6.0;
  std::vector<double> x(1, 1.0), re(1, -5.0), im(1, -5.0);
  talvo_test::clear_console();
  {
    talvo_test::MallocFault fault(std::size_t{1} << 30);
    cwtmorlet(x.data(), &n, &dt, &smin, &octaves, &voices, &w0, &power,
              re.data(), im.data());
  }
  ASSERT_EQ(talvo_test::console().size(), 1u);
  EXPECT_EQ(talvo_test::console()[0], "allocation failure in dvector()");
  EXPECT_EQ(re[0], -5.0);
  EXPECT_EQ(im[0], -5.0);
}

}  // namespace
