// A transform that cannot get a scratch block prints exactly one message,
// writes NaN over its whole output range and leaves its inputs as they
// were; LeakSanitizer checks that every block it did get went back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/console_capture.h"
#include "support/malloc_fault.h"
#include "support/series.h"
#include "talvo.h"

namespace {

using talvo_test::CoefMatrix;
using talvo_test::MallocFault;
using talvo_test::OneBased;

constexpr std::size_t kNoLimit = ~std::size_t{0};

const std::set<std::string> kMessages = {"allocation failure in dvector()",
                                         "allocation failure 1 in matrix()",
                                         "allocation failure 2 in matrix()"};

// One call of a public operation with its inputs and outputs kept apart,
// so that a test can fail the k-th allocation and inspect both.
struct Call {
  const char *name;
  std::function<void()> run;
  std::function<std::vector<double>()> inputs;
  std::function<std::vector<double>()> outputs;
};

class Fixture {
 public:
  static constexpr int n = 6, ns = 3;
  Fixture()
      : x(n),
        scales(ns),
        coef(2 * n, ns, 0.0),
        out(2 * n, ns, 0.0),
        rec(2 * n),
        flat_re(n * 5),
        flat_im(n * 5),
        rec_re(n),
        rec_im(n) {
    for (int t = 1; t <= n; ++t) x[t] = std::sin(t);
    for (int i = 1; i <= ns; ++i) scales[i] = 1.5 * i;
    for (int r = 1; r <= 2 * n; ++r)
      for (int i = 1; i <= ns; ++i) coef.m[r][i] = r - 0.25 * i;
    for (int k = 0; k < n * 5; ++k) flat_re[k] = k, flat_im[k] = -k;
  }

  std::vector<Call> calls() {
    auto matrix = [](CoefMatrix &m) {
      std::vector<double> v;
      for (int r = 1; r <= m.rows; ++r)
        for (int i = 1; i <= m.cols; ++i) v.push_back(m.m[r][i]);
      return v;
    };
    return {
        {"cwt",
         [this] { cwt(x.get(), n, 1.0, 6.0, scales.get(), ns, out.m, 1); },
         [this] { return join(x.v, scales.v); },
         [this, matrix] { return matrix(out); }},
        {"invcwt",
         [this] {
           invcwt(coef.m, n, 1.0, 6.0, scales.get(), ns, rec.get(), 1);
         },
         [this, matrix] { return join(matrix(coef), scales.v); },
         [this] {
           return std::vector<double>(rec.v.begin() + 1, rec.v.end());
         }},
        {"invmorlet",
         [this] {
           const int nn = n, oct = 2, voi = 2;
           const double dt = 1.0, smin = 2.0, w0 = 6.0;
           invmorlet(flat_re.data(), flat_im.data(), &nn, &dt, &smin, &oct,
                     &voi, &w0, rec_re.data(), rec_im.data());
         },
         [this] { return join(flat_re, flat_im); },
         [this] { return join(rec_re, rec_im); }},
        {"cwtmorlet",
         [this] {
           const int nn = n, oct = 2, voi = 2, power = 1;
           const double dt = 1.0, smin = 2.0, w0 = 6.0;
           cwtmorlet(x.get() + 1, &nn, &dt, &smin, &oct, &voi, &w0, &power,
                     flat_re.data(), flat_im.data());
         },
         [this] { return x.v; }, [this] { return join(flat_re, flat_im); }},
    };
  }

 private:
  static std::vector<double> join(std::vector<double> a,
                                  const std::vector<double> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  OneBased x, scales;
  CoefMatrix coef, out;
  OneBased rec;
  std::vector<double> flat_re, flat_im, rec_re, rec_im;
};

bool all_nan(const std::vector<double> &v) {
  for (double d : v)
    if (!std::isnan(d)) return false;
  return !v.empty();
}

TEST(AllocationFailure, EveryPointOfEveryTransform) {
  Fixture f;
  for (const auto &call : f.calls()) {
    long total = 0;
    {
      MallocFault count(kNoLimit);
      call.run();
      total = count.calls();
    }
    ASSERT_GT(total, 0) << call.name;
    for (long k = 1; k <= total; ++k) {
      const auto before = call.inputs();
      talvo_test::clear_console();
      {
        MallocFault fault(kNoLimit, k);
        call.run();
      }
      const auto &said = talvo_test::console();
      ASSERT_EQ(said.size(), 1u) << call.name << " k=" << k;
      EXPECT_EQ(kMessages.count(said[0]), 1u) << said[0];
      EXPECT_TRUE(all_nan(call.outputs())) << call.name << " k=" << k;
      EXPECT_EQ(call.inputs(), before) << call.name << " k=" << k;
    }
  }
}

// A series too long for the scratch that can be had: one message, NaN
// everywhere, no crash.
TEST(AllocationFailure, SeriesTooLongForMemory) {
  const int n = 100000;
  OneBased x(n, 1.0), scales(2, 4.0), rec(2 * n, 0.0);
  CoefMatrix coef(2 * n, 2, 0.0);
  talvo_test::clear_console();
  {
    MallocFault fault(1 << 20);  // 1 MiB: below 2 * 131072 * 8 bytes
    cwt(x.get(), n, 1.0, 6.0, scales.get(), 2, coef.m, 1);
    invcwt(coef.m, n, 1.0, 6.0, scales.get(), 2, rec.get(), 1);
  }
  ASSERT_EQ(talvo_test::console().size(), 2u);
  for (int r = 1; r <= 2 * n; ++r) {
    ASSERT_TRUE(std::isnan(coef.m[r][1]) && std::isnan(coef.m[r][2])) << r;
    ASSERT_TRUE(std::isnan(rec[r])) << r;
  }
}

// A grid too large for memory, or whose size cannot even be expressed in
// 64 bits: the scale list cannot be had, one message, NaN out.
TEST(AllocationFailure, GridBeyondAnyMemory) {
  struct G {
    int n, octaves, voices;
  };
  for (const G g : {G{1000, 1 << 20, 1 << 10}, G{1000, INT_MAX, INT_MAX}}) {
    std::vector<double> dummy(1, 0.0), re(g.n, 0.0), im(g.n, 0.0);
    const double dt = 1.0, smin = 2.0, w0 = 6.0;
    talvo_test::clear_console();
    {
      MallocFault fault(std::size_t{1} << 30);
      invmorlet(dummy.data(), dummy.data(), &g.n, &dt, &smin, &g.octaves,
                &g.voices, &w0, re.data(), im.data());
    }
    ASSERT_EQ(talvo_test::console().size(), 1u);
    EXPECT_EQ(talvo_test::console()[0], "allocation failure in dvector()");
    EXPECT_TRUE(all_nan(re) && all_nan(im));
  }
}

}  // namespace
