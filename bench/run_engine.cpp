// The engine called from C, as the R-level table's baseline: the forward
// transform into R's layout (a column-major complex n x J matrix, as
// cwt_morlet() gets it), the equalised inverse from such a matrix (as
// reconstruct() calls it), the cross-wavelet transform of two series
// (W_x conj(W_y), its modulus, argument and mask, by the loop
// cross_wavelet() calls) and their coherence (the coherence, phase and
// mask, by the loop coherence() calls without its surrogates). Each call
// writes into fresh output arrays backed by huge pages (2 MiB-aligned,
// advised before the first write: what numpy's allocation does for large
// arrays), released as the R side's results are (Results), on the FFT
// length and with the equaliser's floor the R functions take
// (bench/r_level.R prints both): the job the R function does, done by the
// engine alone. The ops dotc_cwtmorlet and dotc_invmorlet are the .C
// entries themselves (time-major coefficients, on the FFT length of the
// smallest power of two >= n, as cwt_morlet(pad = FALSE) takes): the
// transform into fresh blocks, the raw inverse from a time-major matrix
// made before the clock into fresh blocks of n values.
// argv: cwtmorlet|invmorlet|cross|coherence|dotc_cwtmorlet|dotc_invmorlet
// n octaves voices calls warmup floor nfft.
// Prints two lines: "engine", the op, n, J and the median seconds of the
// calls after the first `warmup` (steady use: the allocator's heap and the
// memory it maps warm), and "engine_first", the op, n, J and the seconds
// of the first call.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/analysis/coherence.h"
#include "../src/wavelet/dyadic.h"
#include "../src/wavelet/engine.h"
#include "harness.h"
#include "talvo.h"

namespace {

// The blocks of one call's results. Each call's are kept while the next
// call runs and released before the one after it, outside the clock, as
// bench/r_level.R's are: `last <- f()` holds the last result while the
// next is made, and its gc() between calls releases the one before.
class Results {
 public:
  Results() = default;
  Results(const Results &) = delete;
  Results &operator=(const Results &) = delete;
  ~Results() { release(); }
  // A fresh block of count doubles, 2 MiB-aligned and advised for huge
  // pages before anything is written to it.
  double *block(std::size_t count);
  void release() {
    for (void *p : blocks_) std::free(p);
    blocks_.clear();
  }

 private:
  std::vector<void *> blocks_;
};

double *Results::block(std::size_t count) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  const std::size_t bytes =
      (count * sizeof(double) + kHuge - 1) / kHuge * kHuge;
  void *p = std::aligned_alloc(kHuge, bytes);
  if (p == nullptr) std::exit(1);
  (void)madvise(p, bytes, MADV_HUGEPAGE);
  blocks_.push_back(p);
  return static_cast<double *>(p);
}

// The second series of the two-series jobs.
void make_partner(int n, std::vector<double> &y) {
  const double two_pi = 6.283185307179586;
  y.resize(n);
  for (int t = 0; t < n; ++t)
    y[t] = std::cos(two_pi * t / 41.3) + 0.3 * std::sin(two_pi * t / 301.7);
}

// What the job makes of the two series into fresh blocks, by the loops
// cross_wavelet() and coherence() call: each scale's two columns of the
// transforms made in scratch and reduced at once, the cross-wavelet
// transform with its modulus, argument and mask, the coherence with its
// phase and mask.
void two_series(const std::string &op, const std::vector<double> &x,
                const std::vector<double> &y, const talvo::Grid &grid,
                double voices, Results &out) {
  const talvo::index_t n = static_cast<talvo::index_t>(x.size());
  const std::size_t size = static_cast<std::size_t>(n * grid.count);
  const std::vector<double> threshold(grid.count, 0.5);
  int *mask = reinterpret_cast<int *>(out.block(size / 2 + 1));
  if (op == "cross") {
    double *cross = out.block(2 * size), *power = out.block(size),
           *phase = out.block(size);
    talvo::series_cross_wavelet(x.data(), y.data(), n, grid, threshold.data(),
                                talvo::CrossOut{cross, power, phase, mask});
  } else {
    double *rsq = out.block(size), *phase = out.block(size);
    talvo::series_coherence(x.data(), y.data(), n, grid, voices,
                            threshold.data(), talvo::CoherenceOut{rsq, phase},
                            mask);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 9) {
    std::fprintf(stderr,
                 "usage: %s cwtmorlet|invmorlet|cross|coherence n octaves "
                 "voices calls warmup floor nfft\n",
                 argv[0]);
    return 2;
  }
  bench::Job job{argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
                 std::atoi(argv[4])};
  const int warmup = std::max(0, std::atoi(argv[6]));
  const int calls = std::max(warmup + 1, std::atoi(argv[5]));
  const double floor = std::atof(argv[7]);
  const talvo::index_t n = job.n, J = job.J();
  std::vector<double> scales(J);
  talvo::dyadic_scales(scales.data(), J, job.smin, job.voices);
  talvo::Grid grid{job.dt, talvo::Morlet{job.omega0}, scales.data(), J, 1};
  grid.fft_length = std::atoi(argv[8]);
  const bool dotc = job.op == "dotc_cwtmorlet" || job.op == "dotc_invmorlet";
  const bool forward = job.op == "cwtmorlet" || job.op == "dotc_cwtmorlet";
  const bool pair = job.op == "cross" || job.op == "coherence";
  std::vector<double> x, y, coef, dre, dim;
  if (job.op == "dotc_invmorlet") {
    bench::make_coefficients(job.n, job.J(), dre, dim);
  } else if (forward || pair) {
    bench::make_series(job.n, x);
    make_partner(job.n, y);
  } else {
    std::vector<double> re, im;
    bench::make_coefficients(job.n, job.J(), re, im);
    coef.resize(2 * re.size());
    for (talvo::index_t t = 0; t < n; ++t)
      for (talvo::index_t j = 0; j < J; ++j) {
        coef[2 * (j * n + t)] = re[t * J + j];
        coef[2 * (j * n + t) + 1] = im[t * J + j];
      }
  }
  std::vector<double> seconds;
  Results kept[2];
  for (int k = 0; k < calls; ++k) {
    Results &results = kept[k % 2];
    results.release();
    const std::size_t out = 2 * static_cast<std::size_t>(forward ? n * J : n);
    const auto t0 = std::chrono::steady_clock::now();
    if (pair) {
      two_series(job.op, x, y, grid, job.voices, results);
      seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
              .count());
      continue;
    }
    if (dotc) {
      const int power = 1;
      if (forward) {
        double *re = results.block(out / 2), *im = results.block(out / 2);
        ::cwtmorlet(x.data(), &job.n, &job.dt, &job.smin, &job.octaves,
                    &job.voices, &job.omega0, &power, re, im);
      } else {
        double *re = results.block(n), *im = results.block(n);
        ::invmorlet(dre.data(), dim.data(), &job.n, &job.dt, &job.smin,
                    &job.octaves, &job.voices, &job.omega0, re, im);
      }
      seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
              .count());
      continue;
    }
    double *z = results.block(out);
    bool finite = true;
    if (forward) {
      talvo::forward_engine(x.data(), n, grid,
                            talvo::ComplexColumns{z, n, &finite});
    } else {
      const talvo::WeightedColumns in{coef.data(), true,    n,      nullptr,
                                      nullptr,     nullptr, &finite};
      const talvo::Equaliser eq{&grid, floor};
      talvo::inverse_engine(in, n, grid, talvo::ComplexView<>{z, z + 1, 2},
                            &eq);
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  const double first = seconds.front();
  seconds.erase(seconds.begin(), seconds.begin() + warmup);
  std::sort(seconds.begin(), seconds.end());
  const std::size_t m = seconds.size();
  std::printf("engine %s %d %d %.6f\n", job.op.c_str(), job.n, job.J(),
              (seconds[(m - 1) / 2] + seconds[m / 2]) / 2.0);
  std::printf("engine_first %s %d %d %.6f\n", job.op.c_str(), job.n, job.J(),
              first);
}
