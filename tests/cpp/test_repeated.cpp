// Ten thousand small calls of every exported operation in one process: each
// call gives back every block it took (counted by the malloc wrapper, so
// exactly, whatever the allocator keeps), and the resident memory does not
// grow. Failing calls are repeated too: a failure must not leave a block.
#include <gtest/gtest.h>
#include <valgrind/valgrind.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "../../src/config.h"
#include "../../support/proc_status.h"
#include "support/console_capture.h"
#include "support/malloc_fault.h"
#include "support/series.h"
#include "talvo.h"

namespace {

using talvo_test::CoefMatrix;
using talvo_test::MallocFault;
using talvo_test::OneBased;

constexpr std::size_t kNoLimit = ~std::size_t{0};
constexpr int kCalls = 10000;

// Resident set size in KiB (0 where it cannot be read).
long resident_kib() { return std::max(0L, talvo_test::status_kib("VmRSS:")); }

struct Entry {
  const char *name;
  std::function<void()> call;
};

class Repeated : public ::testing::Test {
 protected:
  static constexpr int n = 100, ns = 5, octaves = 2, voices = 4, J = 9;
  Repeated()
      : x(n),
        scales(ns),
        coef(2 * n, ns, 0.25),
        out(2 * n, ns, 0.0),
        rec(2 * n),
        data(2 * 64),
        flat_re(n * J, 0.5),
        flat_im(n * J, -0.5),
        rec_re(n),
        rec_im(n) {
    for (int t = 1; t <= n; ++t) x[t] = std::cos(0.3 * t);
    for (int i = 1; i <= ns; ++i) scales[i] = 2.0 * i;
  }

  std::vector<Entry> entries() {
    const double dt = 1.0, smin = 2.0, w0 = 6.0;
    const int power = 1, nn = n, oct = octaves, voi = voices;
    return {
        {"dvector", [] { free_dvector(dvector(0, 50), 0, 50); }},
        {"dmatrix", [] { free_dmatrix(dmatrix(1, 9, 2, 7), 1, 9, 2, 7); }},
        {"imatrix", [] { free_imatrix(imatrix(-1, 9, 1, 7), -1, 9, 1, 7); }},
        {"four1", [this] { four1(data.get(), 64, 1); }},
        {"morletFD", [] { (void)morletFD(5.5, 0, 6.0); }},
        {"scaling", [] { (void)scaling(3.0, 1, 128, 1.0); }},
        {"scalinv", [] { (void)scalinv(3.0, 1); }},
        {"cwt",
         [this] { cwt(x.get(), n, 1.0, 6.0, scales.get(), ns, out.m, 1); }},
        {"invcwt",
         [this] {
           invcwt(coef.m, n, 1.0, 6.0, scales.get(), ns, rec.get(), 1);
         }},
        {"invmorlet",
         [=] {
           invmorlet(flat_re.data(), flat_im.data(), &nn, &dt, &smin, &oct,
                     &voi, &w0, rec_re.data(), rec_im.data());
         }},
        {"cwtmorlet",
         [=] {
           cwtmorlet(x.get() + 1, &nn, &dt, &smin, &oct, &voi, &w0, &power,
                     flat_re.data(), flat_im.data());
         }},
    };
  }

  OneBased x, scales;
  CoefMatrix coef, out;
  OneBased rec, data;
  std::vector<double> flat_re, flat_im, rec_re, rec_im;
};

TEST_F(Repeated, TenThousandCallsGiveBackEveryBlock) {
  talvo_test::clear_console();
  for (const Entry &e : entries()) {
    for (int k = 0; k < 100; ++k) e.call();  // warm up the allocator
    [[maybe_unused]] const long before = resident_kib();
    MallocFault count(kNoLimit);
    for (int k = 0; k < kCalls; ++k) {
      e.call();
      ASSERT_EQ(count.live(), 0) << e.name << " call " << k;
    }
    // AddressSanitizer and valgrind hold freed blocks back, so the
    // resident size is meaningful only without them (their leak checkers
    // look instead).
#ifndef TALVO_ASAN
    if (!RUNNING_ON_VALGRIND) {
      EXPECT_LE(resident_kib() - before, 512) << e.name;
    }
#endif
    EXPECT_TRUE(talvo_test::console().empty()) << e.name;
  }
}

// The first, then the last allocation of each call made to fail, over and
// over: each failing call returns every block it did get.
TEST_F(Repeated, FailingCallsGiveBackEveryBlock) {
  for (const Entry &e : entries()) {
    long total = 0;
    {
      MallocFault count(kNoLimit);
      e.call();
      total = count.calls();
    }
    if (total == 0) continue;  // four1 and the scalar functions
    for (long at : {1L, total}) {
      talvo_test::clear_console();
      for (int k = 0; k < kCalls / 10; ++k) {
        MallocFault fault(kNoLimit, at);
        e.call();
        ASSERT_EQ(fault.live(), 0) << e.name << " failing at " << at;
      }
      EXPECT_EQ(talvo_test::console().size(), std::size_t{kCalls / 10})
          << e.name;
    }
  }
}

}  // namespace
