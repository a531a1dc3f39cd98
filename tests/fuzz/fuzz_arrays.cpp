// The one-based allocators on any bounds: a run of allocations, each
// writing and reading back every element of its range (AddressSanitizer
// sees any element outside the block), released in any order with any
// upper bounds. Whether a request can succeed is known in advance: with
// blocks above 1 MiB refused by the malloc wrapper, it succeeds exactly
// when its range is valid and its blocks fit, and otherwise prints its one
// message and returns NULL.
#include <cstdint>
#include <string>

#include "../cpp/support/console_capture.h"
#include "../cpp/support/malloc_fault.h"
#include "fuzz_input.h"
#include "talvo.h"

namespace {

constexpr std::int64_t kCap = 1 << 20;  // bytes

// Bounds lo, hi with hi - lo + 1 elements: most often a short range
// anywhere, at times any pair of ints.
void bounds(FuzzedDataProvider &in, int &lo, int &hi) {
  lo = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-3, 3)
                        : in.ConsumeIntegral<int>();
  if (in.ConsumeBool()) {
    hi = in.ConsumeIntegral<int>();
    return;
  }
  const std::int64_t h =
      std::int64_t{lo} + in.ConsumeIntegralInRange<int>(-3, 300);
  hi = h > INT32_MAX ? INT32_MAX : h < INT32_MIN ? INT32_MIN : int(h);
}

bool fits(std::int64_t count, std::int64_t elem) {
  return count >= 1 && count <= kCap / elem;
}

void expect_message(const std::string &want, bool failed) {
  const auto &said = talvo_test::console();
  if (!failed) {
    if (!said.empty()) talvo_fuzz::fail("a successful allocation printed");
    return;
  }
  if (said.size() != 1 || said[0] != want)
    talvo_fuzz::fail("failure did not print \"" + want + "\" once");
  talvo_test::clear_console();
}

struct Live {
  int kind;  // 0 vector, 1 double matrix, 2 int matrix
  int rl, rh, cl, ch;
  void *p;
};

std::string range(const Live &a) {
  return "[" + std::to_string(a.rl) + ", " + std::to_string(a.rh) + "] x [" +
         std::to_string(a.cl) + ", " + std::to_string(a.ch) + "]";
}

// Every element of the range written with its own value, then read back.
template <class T>
void fill_and_check(T **m, const Live &a) {
  const std::int64_t ncol = std::int64_t{a.ch} - a.cl + 1;
  for (std::int64_t r = a.rl; r <= a.rh; ++r) {
    if (r < a.rh && m[r] + ncol != m[r + 1])
      talvo_fuzz::fail("matrix rows are not consecutive");
    for (std::int64_t c = a.cl; c <= a.ch; ++c) m[r][c] = T(r * 7 + c);
  }
  for (std::int64_t r = a.rl; r <= a.rh; ++r)
    for (std::int64_t c = a.cl; c <= a.ch; ++c)
      if (m[r][c] != T(r * 7 + c)) talvo_fuzz::fail("matrix elements overlap");
}

void release(const Live &a, FuzzedDataProvider &in) {
  // The upper bounds are not used: any value will do.
  const int rh = in.ConsumeBool() ? a.rh : in.ConsumeIntegral<int>();
  const int ch = in.ConsumeBool() ? a.ch : in.ConsumeIntegral<int>();
  if (a.kind == 0) free_dvector(static_cast<double *>(a.p), a.rl, rh);
  if (a.kind == 1)
    free_dmatrix(static_cast<double **>(a.p), a.rl, rh, a.cl, ch);
  if (a.kind == 2) free_imatrix(static_cast<int **>(a.p), a.rl, rh, a.cl, ch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  talvo_test::clear_console();
  std::vector<Live> live;
  talvo_test::MallocFault cap(kCap);
  for (int op = 0; op < 8 && in.remaining_bytes(); ++op) {
    Live a{in.ConsumeIntegralInRange<int>(0, 2), 0, 0, 1, 1, nullptr};
    bounds(in, a.rl, a.rh);
    if (a.kind == 0) {
      a.p = dvector(a.rl, a.rh);
      const bool ok = fits(std::int64_t{a.rh} - a.rl + 2, sizeof(double));
      if ((a.p != nullptr) != ok)
        talvo_fuzz::fail("dvector over " + range(a) + ": wrong outcome");
      expect_message("allocation failure in dvector()", !ok);
      if (ok) {
        double *v = static_cast<double *>(a.p);
        for (std::int64_t k = std::int64_t{a.rl} - 1; k <= a.rh; ++k) v[k] = k;
      }
    } else {
      bounds(in, a.cl, a.ch);
      const std::int64_t nrow = std::int64_t{a.rh} - a.rl + 1,
                         ncol = std::int64_t{a.ch} - a.cl + 1;
      const std::int64_t elem = a.kind == 1 ? sizeof(double) : sizeof(int);
      const bool rows_ok = nrow >= 1 && fits(nrow + 1, sizeof(void *));
      const bool data_ok = nrow >= 1 && ncol >= 0 &&
                           (ncol == 0 || nrow <= (kCap / elem) / ncol) &&
                           fits(nrow * ncol + 1, elem);
      a.p = a.kind == 1 ? static_cast<void *>(dmatrix(a.rl, a.rh, a.cl, a.ch))
                        : static_cast<void *>(imatrix(a.rl, a.rh, a.cl, a.ch));
      if ((a.p != nullptr) != (rows_ok && data_ok))
        talvo_fuzz::fail("matrix over " + range(a) + ": wrong outcome");
      if (!rows_ok)
        expect_message("allocation failure 1 in matrix()", true);
      else
        expect_message("allocation failure 2 in matrix()", !data_ok);
      if (a.p && a.kind == 1) fill_and_check(static_cast<double **>(a.p), a);
      if (a.p && a.kind == 2) fill_and_check(static_cast<int **>(a.p), a);
    }
    if (a.p) live.push_back(a);
    // At times release one of the live arrays, any of them.
    if (!live.empty() && in.ConsumeBool()) {
      const std::size_t k =
          in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1);
      release(live[k], in);
      live.erase(live.begin() + static_cast<long>(k));
    }
  }
  for (const Live &a : live) release(a, in);
  // NULL is ignored by every release.
  free_dvector(nullptr, 1, 1);
  free_dmatrix(nullptr, 1, 1, 1, 1);
  free_imatrix(nullptr, 1, 1, 1, 1);
  return 0;
}
