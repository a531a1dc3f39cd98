// The header's promise that calls on separate arrays may run concurrently:
// the library keeps no state between calls and writes no global data. Every
// export runs from kThreads threads at once, each thread on arrays of its
// own and, at the same time, on inputs that all threads share read-only;
// every result is bit for bit the one a single thread computes first.
// `make test` also builds these tests under ThreadSanitizer (test-tsan),
// where any data race ends the run with a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "support/series.h"
#include "talvo.h"

namespace {

using talvo_test::CoefMatrix;
using talvo_test::OneBased;

constexpr int kThreads = 8;
constexpr int kRounds = 3;

// The inputs of one call of every export: a series, a scale list and a
// coefficient matrix for the one-based transforms, the same coefficients
// time-major for the .C entries, and data for four1. Sizes cover both of
// the FFT's paths: a radix-2 length and one beyond the four-step split.
struct Inputs {
  static constexpr int octaves = 2, voices = 3, J = octaves * voices + 1;
  static constexpr double dt = 0.5, smin = 1.0, omega0 = 6.0;
  explicit Inputs(int n_)
      : n(n_),
        x(n_),
        scales(J),
        coef(2 * n_, J, 0.0),
        flat_re(static_cast<std::size_t>(n_) * J),
        flat_im(flat_re.size()),
        data(2 * static_cast<std::size_t>(n_) + 1) {
    const std::vector<double> v = talvo_test::random_series(n_, 5);
    for (int t = 1; t <= n; ++t) x[t] = v[t - 1];
    for (int j = 1; j <= J; ++j)
      scales[j] = smin * std::exp2(static_cast<double>(j - 1) / voices);
    const std::vector<double> c =
        talvo_test::random_series(flat_re.size() * 2, 6);
    for (int t = 0; t < n; ++t)
      for (int j = 0; j < J; ++j) {
        const std::size_t k = static_cast<std::size_t>(t) * J + j;
        flat_re[k] = coef.m[2 * t + 1][j + 1] = c[2 * k];
        flat_im[k] = coef.m[2 * t + 2][j + 1] = c[2 * k + 1];
      }
    for (std::size_t k = 1; k < data.size(); ++k) data[k] = std::sin(0.1 * k);
  }
  Inputs(const Inputs &other) : Inputs(other.n) {}  // same seeds, own arrays
  int n;
  OneBased x, scales;
  CoefMatrix coef;
  std::vector<double> flat_re, flat_im, data;
};

// What every export gave, as raw doubles (the integer matrix's values
// converted), for a bitwise comparison.
using Results = std::vector<std::vector<double>>;

void keep(Results &r, const double *v, std::size_t count) {
  r.emplace_back(v, v + count);
}

// The allocators: blocks of their own, filled and read back.
void arrays(Results &r) {
  double *v = dvector(1, 100);
  for (int k = 1; k <= 100; ++k) v[k] = k * 0.5;
  keep(r, v + 1, 100);
  free_dvector(v, 1, 100);
  double **m = dmatrix(1, 6, 1, 7);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 7; ++j) m[i][j] = i - 0.25 * j;
  keep(r, &m[1][1], 42);
  free_dmatrix(m, 1, 6, 1, 7);
  int **im = imatrix(0, 4, 2, 9);
  std::vector<double> ints;
  for (int i = 0; i <= 4; ++i)
    for (int j = 2; j <= 9; ++j) im[i][j] = 10 * i + j;
  for (int i = 0; i <= 4; ++i)
    for (int j = 2; j <= 9; ++j) ints.push_back(im[i][j]);
  keep(r, ints.data(), ints.size());
  free_imatrix(im, 0, 4, 2, 9);
}

void scalars(Results &r) {
  std::vector<double> s;
  for (int k = 0; k < 64; ++k) {
    const double a = 0.2 * k;
    s.push_back(morletFD(a, k, Inputs::omega0));
    s.push_back(scaling(a + 1, k % 4 - 1, 1 << (k % 12), 0.25 + k));
    s.push_back(scalinv(a + 0.5, k % 4 - 1));
  }
  keep(r, s.data(), s.size());
}

// Every export once on the inputs in (read only) into outputs of its own.
Results every_export(const Inputs &in) {
  const int n = in.n, J = Inputs::J, octaves = Inputs::octaves,
            voices = Inputs::voices, power = 1;
  const double dt = Inputs::dt, smin = Inputs::smin, omega0 = Inputs::omega0;
  Results r;
  arrays(r);
  scalars(r);
  std::vector<double> data = in.data;
  four1(data.data(), static_cast<std::uint32_t>(n), -1);
  keep(r, data.data() + 1, 2 * n);
  four1(data.data(), static_cast<std::uint32_t>(n), +1);
  keep(r, data.data() + 1, 2 * n);

  CoefMatrix out(2 * n, J, 0.0);
  cwt(in.x.v.data(), n, dt, omega0, in.scales.v.data(), J, out.m, power);
  keep(r, &out.m[1][1], static_cast<std::size_t>(2 * n) * J);
  std::vector<double> rec(2 * n + 1);
  invcwt(in.coef.m, n, dt, omega0, in.scales.v.data(), J, rec.data(), power);
  keep(r, rec.data() + 1, 2 * n);

  std::vector<double> rec_re(n), rec_im(n);
  invmorlet(in.flat_re.data(), in.flat_im.data(), &n, &dt, &smin, &octaves,
            &voices, &omega0, rec_re.data(), rec_im.data());
  keep(r, rec_re.data(), n);
  keep(r, rec_im.data(), n);
  std::vector<double> fre(in.flat_re.size()), fim(in.flat_re.size());
  cwtmorlet(in.x.v.data() + 1, &n, &dt, &smin, &octaves, &voices, &omega0,
            &power, fre.data(), fim.data());
  keep(r, fre.data(), fre.size());
  keep(r, fim.data(), fim.size());
  return r;
}

bool same_bits(const Results &a, const Results &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].size() != b[k].size() ||
        std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(double)))
      return false;
  return true;
}

class Concurrency : public ::testing::TestWithParam<int> {};

TEST_P(Concurrency, EveryExportFromEightThreads) {
  const Inputs shared(GetParam());
  const Results alone = every_export(shared);
  // Each thread: kRounds times, once on the shared inputs and once on its
  // own copy, the copy made inside the thread.
  std::vector<int> agreed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      const Inputs own(shared);
      for (int round = 0; round < kRounds; ++round) {
        agreed[i] += same_bits(every_export(shared), alone);
        agreed[i] += same_bits(every_export(own), alone);
      }
    });
  for (auto &t : threads) t.join();
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(agreed[i], 2 * kRounds) << "thread " << i;
}

// 512 points: radix-2; 16384: beyond the four-step split of the FFT plan.
INSTANTIATE_TEST_SUITE_P(Sizes, Concurrency, ::testing::Values(512, 16384));

}  // namespace
