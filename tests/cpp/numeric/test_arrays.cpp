// One-based vectors and matrices: index ranges, layout, release, and the
// three failure messages.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../../../src/numeric/arrays.h"
#include "../support/console_capture.h"
#include "../support/malloc_fault.h"
#include "talvo.h"

namespace {

using talvo_test::MallocFault;

const std::string kVector = "allocation failure in dvector()";
const std::string kRows = "allocation failure 1 in matrix()";
const std::string kData = "allocation failure 2 in matrix()";

std::ptrdiff_t distance(const void *a, const void *b) {
  return reinterpret_cast<const char *>(b) - reinterpret_cast<const char *>(a);
}

class Arrays : public ::testing::Test {
 protected:
  void SetUp() override { talvo_test::clear_console(); }
};

// Every index lo - 1 ... hi is writable and distinct, the block is lo - 1
// ... hi in order, and release finds it again (ASan reports otherwise).
TEST_F(Arrays, VectorCoversItsRangeAndTheSpareElement) {
  const int bounds[][2] = {{1, 1}, {1, 10}, {0, 4},   {-3, 3},     {5, 9},
                           {1, 0}, {7, 6},  {-2, -3}, {1000, 1003}};
  for (const auto &b : bounds) {
    const int lo = b[0], hi = b[1];
    double *v = dvector(lo, hi);
    ASSERT_NE(v, nullptr) << lo << ".." << hi;
    for (int i = lo - 1; i <= hi; ++i) v[i] = i + 0.5;
    for (int i = lo - 1; i <= hi; ++i) EXPECT_EQ(v[i], i + 0.5);
    EXPECT_EQ(distance(&v[lo - 1], &v[hi]),
              static_cast<std::ptrdiff_t>(hi - lo + 1) *
                  static_cast<std::ptrdiff_t>(sizeof(double)));
    free_dvector(v, lo, hi + 12345);  // the upper bound is not used
  }
  EXPECT_TRUE(talvo_test::console().empty());
}

TEST_F(Arrays, LowerBoundOneHandleIsTheBlock) {
  // With lo = 1 the handle is the block's own address: the block can be
  // given back to free() directly.
  double *v = dvector(1, 8);
  ASSERT_NE(v, nullptr);
  v[0] = v[8] = 1.0;
  std::free(v);
  double **m = dmatrix(1, 3, 1, 4);
  ASSERT_NE(m, nullptr);
  m[1][0] = m[3][4] = 1.0;
  std::free(m[1]);
  std::free(m);
}

// Rows follow one another in one data block, ncol apart, with one spare
// element ahead of (row_lo, col_lo).
TEST_F(Arrays, MatrixRowsAreConsecutiveInOneBlock) {
  const int cases[][4] = {{1, 2, 1, 3}, {1, 8, 1, 1},     {0, 3, -2, 2},
                          {4, 6, 3, 7}, {-5, -5, 10, 12}, {1, 3, 1, 0}};
  for (const auto &c : cases) {
    const int rl = c[0], rh = c[1], cl = c[2], ch = c[3];
    const std::ptrdiff_t ncol = ch - cl + 1;
    double **m = dmatrix(rl, rh, cl, ch);
    int **k = imatrix(rl, rh, cl, ch);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(k, nullptr);
    for (int r = rl; r <= rh; ++r) {
      EXPECT_EQ(distance(&m[rl][cl], &m[r][cl]),
                (r - rl) * ncol * static_cast<std::ptrdiff_t>(sizeof(double)));
      EXPECT_EQ(distance(&k[rl][cl], &k[r][cl]),
                (r - rl) * ncol * static_cast<std::ptrdiff_t>(sizeof(int)));
      for (int col = cl; col <= ch; ++col) {
        m[r][col] = 100.0 * r + col;
        k[r][col] = 100 * r + col;
      }
    }
    m[rl][cl - 1] = -1.0;  // the spare element is inside the block
    for (int r = rl; r <= rh; ++r)
      for (int col = cl; col <= ch; ++col) {
        EXPECT_EQ(m[r][col], 100.0 * r + col);
        EXPECT_EQ(k[r][col], 100 * r + col);
      }
    free_dmatrix(m, rl, rh + 7, cl, ch - 9);
    free_imatrix(k, rl, 0, cl, 0);
  }
  EXPECT_TRUE(talvo_test::console().empty());
}

TEST_F(Arrays, ReleasingNullIsHarmless) {
  free_dvector(nullptr, 1, 1);
  free_dmatrix(nullptr, 1, 1, 1, 1);
  free_imatrix(nullptr, 1, 1, 1, 1);
}

struct Failure {
  const char *what;
  std::function<bool()> allocate_and_free;  // true when a handle came back
  const std::string *message;
  bool reaches_malloc;  // false: refused by the size check alone
};

// Sizes that cannot be had: beyond the wrapper's limit (huge) or beyond
// what size_t or a 64-bit count can express (overflowing). Each prints its
// one message once and returns NULL, whatever the machine's memory.
TEST_F(Arrays, ImpossibleSizesPrintOneMessageAndGiveNull) {
  constexpr std::int64_t kMax = INT64_MAX;
  const std::vector<Failure> cases = {
      {"dvector huge",
       [] {
         double *v = dvector(1, INT_MAX);
         free_dvector(v, 1, 0);
         return v != nullptr;
       },
       &kVector, true},
      {"dvector widest",
       [] {
         double *v = dvector(INT_MIN, INT_MAX);
         free_dvector(v, INT_MIN, 0);
         return v != nullptr;
       },
       &kVector, true},
      {"dvector reversed",
       [] {
         double *v = dvector(5, 2);
         return v != nullptr;
       },
       &kVector, false},
      {"vector bytes overflow",
       [] {
         double *v = talvo::vector_alloc(1, kMax / 4);
         return v != nullptr;
       },
       &kVector, false},
      {"vector count overflow",
       [] {
         double *v = talvo::vector_alloc(-kMax, kMax / 2);
         return v != nullptr;
       },
       &kVector, false},
      {"dmatrix huge rows",
       [] {
         double **m = dmatrix(1, INT_MAX, 1, 1);
         free_dmatrix(m, 1, 0, 1, 0);
         return m != nullptr;
       },
       &kRows, true},
      {"dmatrix no rows",
       [] {
         double **m = dmatrix(3, 2, 1, 1);
         return m != nullptr;
       },
       &kRows, false},
      {"dmatrix huge data",
       [] {
         double **m = dmatrix(1, 2, INT_MIN, INT_MAX);
         free_dmatrix(m, 1, 0, INT_MIN, 0);
         return m != nullptr;
       },
       &kData, true},
      {"dmatrix negative columns",
       [] {
         double **m = dmatrix(1, 2, 3, 1);
         return m != nullptr;
       },
       &kData, true},
      {"dmatrix product overflow",
       [] {
         double **m = talvo::dmatrix_alloc(1, 4, 1, kMax / 2);
         return m != nullptr;
       },
       &kData, true},
      {"imatrix huge rows",
       [] {
         int **m = imatrix(INT_MIN, INT_MAX, 1, 1);
         free_imatrix(m, INT_MIN, 0, 1, 0);
         return m != nullptr;
       },
       &kRows, true},
      {"imatrix huge data",
       [] {
         int **m = imatrix(1, 1 << 20, 1, 1 << 20);
         free_imatrix(m, 1, 0, 1, 0);
         return m != nullptr;
       },
       &kData, true},
  };
  for (const auto &c : cases) {
    talvo_test::clear_console();
    MallocFault fault(std::size_t{1} << 30);
    EXPECT_FALSE(c.allocate_and_free()) << c.what;
    ASSERT_EQ(talvo_test::console().size(), 1u) << c.what;
    EXPECT_EQ(talvo_test::console()[0], *c.message) << c.what;
    // The data-block cases make one successful row-table request first.
    if (!c.reaches_malloc) {
      EXPECT_EQ(fault.calls(), 0) << c.what;
    }
  }
}

// A failed data block gives its row table back (LeakSanitizer checks).
TEST_F(Arrays, FailedDataBlockReleasesTheRowTable) {
  MallocFault fault(std::size_t{1} << 30, 2);
  EXPECT_EQ(dmatrix(1, 4, 1, 4), nullptr);
  EXPECT_EQ(fault.calls(), 2);
  ASSERT_EQ(talvo_test::console().size(), 1u);
  EXPECT_EQ(talvo_test::console()[0], kData);
}

}  // namespace
