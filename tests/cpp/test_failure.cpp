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
// so that a test can fail the k-th allocation and inspect both. failed()
// tells whether the outputs show the failure: NaN over the whole output
// range for a transform, NULL for an allocator.
struct Call {
  std::string name;
  std::function<void()> run;
  std::function<std::vector<double>()> inputs;
  std::function<bool()> failed;
};

bool all_nan(const std::vector<double> &v) {
  for (double d : v)
    if (!std::isnan(d)) return false;
  return !v.empty();
}

// The shapes whose scratch differs: a short series in one block of scales,
// one with several blocks of scales on the dyadic grid, and one scale of a
// series long enough for the FFT's four-step path on any machine whose
// largest cache is below 92 MiB (nfft = 2^20, see FftPlan::splits).
struct Shape {
  int n, ns, octaves, voices;
};
const Shape kShapes[] = {{6, 3, 2, 2}, {5000, 11, 3, 4}, {600000, 1, 0, 1}};

class Fixture {
 public:
  explicit Fixture(const Shape &s)
      : n(s.n),
        ns(s.ns),
        octaves(s.octaves),
        voices(s.voices),
        J(s.octaves * s.voices + 1),
        x(n),
        scales(ns),
        coef(2 * n, ns, 0.0),
        out(2 * n, ns, 0.0),
        rec(2 * n),
        flat_re(n * J),
        flat_im(n * J),
        rec_re(n),
        rec_im(n) {
    for (int t = 1; t <= n; ++t) x[t] = std::sin(t);
    for (int i = 1; i <= ns; ++i) scales[i] = 1.5 * i;
    for (int r = 1; r <= 2 * n; ++r)
      for (int i = 1; i <= ns; ++i) coef.m[r][i] = r - 0.25 * i;
    for (int k = 0; k < n * J; ++k) flat_re[k] = k, flat_im[k] = -k;
  }

  std::vector<Call> calls() {
    auto matrix = [](CoefMatrix &m) {
      std::vector<double> v;
      for (int r = 1; r <= m.rows; ++r)
        for (int i = 1; i <= m.cols; ++i) v.push_back(m.m[r][i]);
      return v;
    };
    const std::string at = " n=" + std::to_string(n);
    return {
        {"cwt" + at,
         [this] { cwt(x.get(), n, 1.0, 6.0, scales.get(), ns, out.m, 1); },
         [this] { return join(x.v, scales.v); },
         [this, matrix] { return all_nan(matrix(out)); }},
        {"invcwt" + at,
         [this] {
           invcwt(coef.m, n, 1.0, 6.0, scales.get(), ns, rec.get(), 1);
         },
         [this, matrix] { return join(matrix(coef), scales.v); },
         [this] {
           return all_nan(std::vector<double>(rec.v.begin() + 1, rec.v.end()));
         }},
        {"invmorlet" + at,
         [this] {
           const double dt = 1.0, smin = 2.0, w0 = 6.0;
           invmorlet(flat_re.data(), flat_im.data(), &n, &dt, &smin, &octaves,
                     &voices, &w0, rec_re.data(), rec_im.data());
         },
         [this] { return join(flat_re, flat_im); },
         [this] { return all_nan(join(rec_re, rec_im)); }},
        {"cwtmorlet" + at,
         [this] {
           const int power = 1;
           const double dt = 1.0, smin = 2.0, w0 = 6.0;
           cwtmorlet(x.get() + 1, &n, &dt, &smin, &octaves, &voices, &w0,
                     &power, flat_re.data(), flat_im.data());
         },
         [this] { return x.v; },
         [this] { return all_nan(join(flat_re, flat_im)); }},
    };
  }

 private:
  static std::vector<double> join(std::vector<double> a,
                                  const std::vector<double> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  const int n, ns, octaves, voices, J;
  OneBased x, scales;
  CoefMatrix coef, out;
  OneBased rec;
  std::vector<double> flat_re, flat_im, rec_re, rec_im;
};

// The allocators: a failure at either of a matrix's two blocks gives NULL
// (and returns the row table when the data block failed). What a call gets
// goes straight back, so that only a failing call could leave a block.
std::vector<Call> allocator_calls(bool &got) {
  const auto none = [] { return std::vector<double>(); };
  const auto null = [&got] { return !got; };
  return {
      {"dvector",
       [&got] {
         double *v = dvector(0, 40);
         got = v != nullptr;
         free_dvector(v, 0, 40);
       },
       none, null},
      {"dmatrix",
       [&got] {
         double **m = dmatrix(1, 30, 0, 9);
         got = m != nullptr;
         free_dmatrix(m, 1, 30, 0, 9);
       },
       none, null},
      {"imatrix",
       [&got] {
         int **m = imatrix(-2, 30, 1, 9);
         got = m != nullptr;
         free_imatrix(m, -2, 30, 1, 9);
       },
       none, null},
  };
}

// Makes the k-th allocation of the call fail for every k up to the number
// of allocations the call makes: one of the three messages exactly once,
// the failure in the outputs, the inputs as they were.
void fail_every_point(const Call &call) {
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
    EXPECT_TRUE(call.failed()) << call.name << " k=" << k;
    EXPECT_EQ(call.inputs(), before) << call.name << " k=" << k;
  }
}

TEST(AllocationFailure, EveryPointOfEveryTransform) {
  for (const Shape &shape : kShapes) {
    Fixture f(shape);
    for (const auto &call : f.calls()) fail_every_point(call);
  }
}

TEST(AllocationFailure, EveryPointOfEveryAllocator) {
  bool got = false;
  for (const auto &call : allocator_calls(got)) fail_every_point(call);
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
