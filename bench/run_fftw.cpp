// The same mathematics as talvo's engine, written on FFTW 3 as its user
// would: FFTW_MEASURE plans made before the clock starts, one thread,
// interleaved complex arrays. Forward: one FFT of the series, per scale
// the product with the Morlet spectrum over the bins where it is not zero
// and one backward FFT. Inverse: per scale one FFT of the complex column,
// the products summed in the frequency domain, one backward FFT. Scales in
// blocks of eight over the time-major rows, like talvo's larger calls.
#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "harness.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kBlock = 8;

struct Band {
  long first, last;
};

// Bins where the wavelet of (positive) scale s is not exactly 0.
Band band(long nfft, double dt, double omega0, double s) {
  const double per_bin = kTwoPi / (dt * nfft) * (omega0 / kTwoPi) * s;
  const double hi = (omega0 + 40.0) / per_bin,
               lo = std::max(0.0, omega0 - 40.0) / per_bin;
  const long last = std::min<long>(nfft / 2 - 1, static_cast<long>(hi) + 1);
  const long first = std::max<long>(1, static_cast<long>(lo) - 1);
  return Band{first, last};
}

double psi(long k, long nfft, double dt, double omega0, double s) {
  const double c = omega0 / kTwoPi;
  const double arg = (kTwoPi * k / (dt * nfft) * c) * s;
  if (!(arg > 0)) return 0.0;
  const double d = arg - omega0;
  return 0.7511255444649425 * std::exp(-(d * d) / 2.0);
}

}  // namespace

int main(int argc, char **argv) {
  const bench::Job job = bench::parse(argc, argv);
  const long n = job.n, J = job.J();
  long nfft = 2;
  while (nfft < n) nfft *= 2;
  std::vector<double> scales(J), x, re, im, out_re, out_im;
  for (long j = 0; j < J; ++j)
    scales[j] =
        std::exp(std::log(2.0) * (static_cast<double>(j) / job.voices)) *
        job.smin;
  const double c = job.omega0 / kTwoPi;
  fftw_complex *buf[kBlock + 1];
  for (auto &b : buf) b = fftw_alloc_complex(nfft);
  fftw_plan fwd =
      fftw_plan_dft_1d(nfft, buf[0], buf[0], FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan bwd =
      fftw_plan_dft_1d(nfft, buf[0], buf[0], FFTW_BACKWARD, FFTW_MEASURE);
  if (job.op == "invmorlet") {
    bench::make_coefficients(job.n, J, re, im);
    out_re.assign(n, 0.0);
    out_im.assign(n, 0.0);
    bench::measure("fftw", job, [&] {
      fftw_complex *sum = buf[kBlock];
      std::fill(&sum[0][0], &sum[0][0] + 2 * nfft, 0.0);
      const double f0 = std::sqrt(kTwoPi / job.dt) / nfft;
      for (long j0 = 0; j0 < J; j0 += kBlock) {
        const long nb = std::min<long>(kBlock, J - j0);
        for (long t = 0; t < n; ++t)
          for (long b = 0; b < nb; ++b) {
            buf[b][t][0] = re[t * J + j0 + b];
            buf[b][t][1] = im[t * J + j0 + b];
          }
        for (long b = 0; b < nb; ++b) {
          std::fill(&buf[b][n][0], &buf[b][0][0] + 2 * nfft, 0.0);
          fftw_execute_dft(fwd, buf[b], buf[b]);
          const double s = scales[j0 + b], wf = f0 / std::sqrt(s);
          const Band bd = band(nfft, job.dt, job.omega0, s);
          for (long k = bd.first; k <= bd.last; ++k) {
            const double p = psi(k, nfft, job.dt, job.omega0, s) * wf;
            sum[k][0] += p * buf[b][k][0];
            sum[k][1] += p * buf[b][k][1];
          }
        }
      }
      fftw_execute_dft(bwd, sum, sum);
      for (long t = 0; t < n; ++t) out_re[t] = sum[t][0], out_im[t] = sum[t][1];
    });
  } else {
    bench::make_series(job.n, x);
    out_re.assign(static_cast<std::size_t>(n) * J, 0.0);
    out_im.assign(out_re.size(), 0.0);
    bench::measure("fftw", job, [&] {
      fftw_complex *spectrum = buf[kBlock];
      for (long t = 0; t < nfft; ++t)
        spectrum[t][0] = t < n ? x[t] : 0.0, spectrum[t][1] = 0.0;
      fftw_execute_dft(fwd, spectrum, spectrum);
      for (long j0 = 0; j0 < J; j0 += kBlock) {
        const long nb = std::min<long>(kBlock, J - j0);
        for (long b = 0; b < nb; ++b) {
          const double s = scales[j0 + b];
          const double f = std::sqrt(c * s * kTwoPi / job.dt) / nfft;
          std::fill(&buf[b][0][0], &buf[b][0][0] + 2 * nfft, 0.0);
          const Band bd = band(nfft, job.dt, job.omega0, s);
          for (long k = bd.first; k <= bd.last; ++k) {
            const double p = psi(k, nfft, job.dt, job.omega0, s) * f;
            buf[b][k][0] = p * spectrum[k][0];
            buf[b][k][1] = p * spectrum[k][1];
          }
          fftw_execute_dft(bwd, buf[b], buf[b]);
        }
        for (long t = 0; t < n; ++t)
          for (long b = 0; b < nb; ++b) {
            out_re[t * J + j0 + b] = buf[b][t][0];
            out_im[t * J + j0 + b] = buf[b][t][1];
          }
      }
    });
  }
  bench::write_result(argv[5], out_re, out_im);
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(bwd);
  for (auto &b : buf) fftw_free(b);
}
