// Google Benchmark: the engine's FFT beside four1 and FFTW, the plan's
// plain stages against its four-step split at every length from 2^12 to
// 2^21 (where the split starts to pay), and the two host entries, at
// n = 2^10 ... 2^20.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <string>
#include <vector>

#include "../src/numeric/fft_plan.h"
#include "../src/platform.h"
#include "talvo.h"

namespace {

void fill(std::vector<double> &v) {
  for (std::size_t k = 0; k < v.size(); ++k)
    v[k] = std::sin(0.37 * k) + 0.1 * std::cos(1.7 * k);
}

void BM_FftPlan(benchmark::State &state) {
  const long n = state.range(0);
  talvo::FftPlan plan;
  plan.prepare(n);
  std::vector<double> re(n), im(n), wre(n), wim(n);
  fill(re);
  fill(im);
  for (auto _ : state) {
    plan.forward({re.data(), im.data()}, {wre.data(), wim.data()});
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The plan's two ways at one length, a forward and a backward transform
// per iteration: the plain radix-4 stages (range(1) = 0) and the four-step
// split (1), so that the output shows where the split starts to pay on
// this machine, beside the length the plan picks from the cache sizes.
void BM_FftSplitPoint(benchmark::State &state) {
  const long n = state.range(0);
  const bool split = state.range(1) != 0;
  talvo::FftPlan plan;
  plan.prepare(n, split ? 1 : n + 1);
  std::vector<double> re(n), im(n), wre(n), wim(n);
  fill(re);
  fill(im);
  for (auto _ : state) {
    plan.forward({re.data(), im.data()}, {wre.data(), wim.data()});
    plan.backward({re.data(), im.data()}, {wre.data(), wim.data()});
    for (long k = 0; k < n; ++k) re[k] *= 1.0 / n, im[k] *= 1.0 / n;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Four1(benchmark::State &state) {
  const long n = state.range(0);
  std::vector<double> d(2 * n + 1);
  fill(d);
  for (auto _ : state) {
    four1(d.data(), static_cast<uint32_t>(n), -1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Fftw(benchmark::State &state) {
  const long n = state.range(0);
  fftw_complex *a = fftw_alloc_complex(n);
  fftw_plan p = fftw_plan_dft_1d(n, a, a, FFTW_FORWARD, FFTW_MEASURE);
  for (long k = 0; k < n; ++k) a[k][0] = std::sin(0.37 * k), a[k][1] = 0.0;
  for (auto _ : state) {
    fftw_execute(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  fftw_destroy_plan(p);
  fftw_free(a);
}

constexpr int kOctaves = 3, kVoices = 4, kJ = kOctaves * kVoices + 1;

void BM_Invmorlet(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const double dt = 1, smin = 2, omega0 = 6;
  std::vector<double> re(static_cast<std::size_t>(n) * kJ), im(re.size()),
      out_re(n), out_im(n);
  fill(re);
  fill(im);
  for (auto _ : state)
    invmorlet(re.data(), im.data(), &n, &dt, &smin, &kOctaves, &kVoices,
              &omega0, out_re.data(), out_im.data());
  state.SetItemsProcessed(state.iterations() * n * kJ);
}

void BM_Cwtmorlet(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0)), power = 1;
  const double dt = 1, smin = 2, omega0 = 6;
  std::vector<double> x(n), re(static_cast<std::size_t>(n) * kJ), im(re.size());
  fill(x);
  for (auto _ : state)
    cwtmorlet(x.data(), &n, &dt, &smin, &kOctaves, &kVoices, &omega0, &power,
              re.data(), im.data());
  state.SetItemsProcessed(state.iterations() * n * kJ);
}

}  // namespace

BENCHMARK(BM_FftPlan)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_FftSplitPoint)
    ->ArgsProduct({benchmark::CreateRange(1 << 12, 1 << 21, 2), {0, 1}});
BENCHMARK(BM_Fftw)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Four1)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Invmorlet)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cwtmorlet)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

// The length from which the plan splits on this machine, beside the
// measured crossover of BM_FftSplitPoint.
int main(int argc, char **argv) {
  const std::int64_t cache = talvo::largest_cache_bytes();
  talvo::index_t from = 1;
  while (from <= (talvo::index_t{1} << 23) &&
         !talvo::FftPlan::splits(from, cache))
    from *= 2;
  benchmark::AddCustomContext("largest cache",
                              std::to_string(cache >> 10) + " KiB");
  benchmark::AddCustomContext("four-step split from",
                              std::to_string(from) + " points");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
