// The engine's own entries called directly, as the R-level table's
// baseline: cwtmorlet into freshly allocated time-major outputs, or
// invmorlet from time-major coefficients into a fresh output, every call.
// argv: cwtmorlet|invmorlet n octaves voices calls. Prints one line: the
// op, n, J and the median seconds of the calls after the first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "harness.h"
#include "talvo.h"

int main(int argc, char **argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s cwtmorlet|invmorlet n octaves voices calls\n",
                 argv[0]);
    return 2;
  }
  bench::Job job{argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
                 std::atoi(argv[4])};
  const int calls = std::max(2, std::atoi(argv[5])), power = 1;
  const std::size_t size = static_cast<std::size_t>(job.n) * job.J();
  std::vector<double> x, re, im;
  if (job.op == "invmorlet")
    bench::make_coefficients(job.n, job.J(), re, im);
  else
    bench::make_series(job.n, x);
  std::vector<double> seconds;
  for (int k = 0; k < calls; ++k) {
    const bool forward = job.op != "invmorlet";
    const std::size_t out = forward ? size : static_cast<std::size_t>(job.n);
    const auto t0 = std::chrono::steady_clock::now();
    // Fresh, untouched blocks, as R's allocation of a result is.
    double *a = static_cast<double *>(std::malloc(out * sizeof(double)));
    double *b = static_cast<double *>(std::malloc(out * sizeof(double)));
    if (a == nullptr || b == nullptr) return 1;
    if (forward)
      cwtmorlet(x.data(), &job.n, &job.dt, &job.smin, &job.octaves, &job.voices,
                &job.omega0, &power, a, b);
    else
      invmorlet(re.data(), im.data(), &job.n, &job.dt, &job.smin, &job.octaves,
                &job.voices, &job.omega0, a, b);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count());
    std::free(a);
    std::free(b);
  }
  seconds.erase(seconds.begin());
  std::sort(seconds.begin(), seconds.end());
  const std::size_t m = seconds.size();
  std::printf("engine %s %d %d %.6f\n", job.op.c_str(), job.n, job.J(),
              (seconds[(m - 1) / 2] + seconds[m / 2]) / 2.0);
}
