// What every C++ runner of bench/compare shares: the job's inputs made by
// formula (so every language makes the same ones), peak-memory reading
// from /proc, and the one-line report the driver parses.
#ifndef TALVO_BENCH_HARNESS_H
#define TALVO_BENCH_HARNESS_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../support/proc_status.h"

namespace bench {

struct Job {
  std::string op;  // "invmorlet" or "cwtmorlet"
  int n, octaves, voices;
  double dt = 1.0, smin = 2.0, omega0 = 6.0;
  int J() const { return octaves * voices + 1; }
};

// argv: op n octaves voices output-file
inline Job parse(int argc, char **argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s invmorlet|cwtmorlet n octaves voices out\n",
                 argv[0]);
    std::exit(2);
  }
  return Job{argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
             std::atoi(argv[4])};
}

inline void make_series(int n, std::vector<double> &x) {
  const double two_pi = 6.283185307179586;
  x.resize(n);
  for (int t = 0; t < n; ++t)
    x[t] = std::sin(two_pi * t / 37.3) + 0.5 * std::sin(two_pi * t / 301.7) +
           0.25 * std::cos(two_pi * t / 7.1);
}

inline void make_coefficients(int n, int J, std::vector<double> &re,
                              std::vector<double> &im) {
  re.resize(static_cast<std::size_t>(n) * J);
  im.resize(re.size());
  for (long t = 0; t < n; ++t)
    for (long j = 0; j < J; ++j) {
      re[t * J + j] = std::cos(0.01 * t + 0.7 * j);
      im[t * J + j] = std::sin(0.013 * t - 0.3 * j);
    }
}

// Peak resident memory since the last reset (VmHWM:), and the current one
// (VmRSS:), in KiB: talvo_test::status_kib of the tests' support.
using talvo_test::status_kib;
inline void reset_peak() {
  if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// How many calls of the job the process makes: BENCH_CALLS, default 1.
inline int calls() {
  const char *v = std::getenv("BENCH_CALLS");
  const int k = v ? std::atoi(v) : 1;
  return k < 1 ? 1 : k;
}

// Makes calls() calls of body and prints the report line: seconds, and the
// extra peak bytes beyond what was resident before the first call. With
// one call the time is that of a fresh process; with several it is the
// median of those after the first, a process in steady use (code, caches
// and the allocator's heap warm, as in an R session's later calls).
template <class F>
void measure(const char *impl, const Job &job, F &&body) {
  reset_peak();
  const long rss_before = status_kib("VmRSS:");
  std::vector<double> seconds;
  for (int k = 0; k < calls(); ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  if (seconds.size() > 1) seconds.erase(seconds.begin());
  std::sort(seconds.begin(), seconds.end());
  const std::size_t m = seconds.size();
  const double s = (seconds[(m - 1) / 2] + seconds[m / 2]) / 2.0;
  const long peak = status_kib("VmHWM:");
  std::printf("%s %s %d %d %.9f %ld %ld\n", impl, job.op.c_str(), job.n,
              job.J(), s, (peak - rss_before) * 1024, rss_before * 1024);
}

// The result, or an even subsample of it when it is large, for the
// driver's comparison.
inline void write_result(const char *path, const std::vector<double> &a,
                         const std::vector<double> &b) {
  const std::size_t stride = std::max<std::size_t>(1, a.size() >> 21);
  FILE *f = std::fopen(path, "wb");
  if (!f) return;
  for (std::size_t k = 0; k < a.size(); k += stride) {
    std::fwrite(&a[k], sizeof(double), 1, f);
    std::fwrite(&b[k], sizeof(double), 1, f);
  }
  std::fclose(f);
}

}  // namespace bench

#endif
