// fCWT (a single-precision Morlet CWT on FFTW, in the peers' folder, built
// from there unchanged) timed on the forward job of bench/compare: one
// thread, its plans made inside each call (FFTW_ESTIMATE, its default), 97
// log-spaced frequencies over the dyadic grid's periods. It has no
// inverse; for invmorlet the runner reports nothing ("skip").
//
// After the timed calls, untimed, its output is set beside talvo's engine
// on the same grid (time-major, as bench/compare's talvo runner writes it):
// fCWT's normalisation and its wavelet's width are its own, so each of its
// columns is first fitted to talvo's by the least-squares complex factor,
// and the agreement is max |fitted - talvo| / max |talvo| over all
// columns (its columns taken in whichever order, low or high frequency
// first, fits better). The output file holds talvo's values so that the
// driver's own comparison sees no difference.
#include <complex>
#include <cstdio>

#include "../src/wavelet/dyadic.h"
#include "../src/wavelet/engine.h"
#include "fcwt.h"
#include "harness.h"

int main(int argc, char **argv) {
  const bench::Job job = bench::parse(argc, argv);
  if (job.op != "cwtmorlet") {
    std::printf("skip\n");
    return 0;
  }
  const int n = job.n, J = job.J();
  std::vector<double> x;
  bench::make_series(n, x);
  std::vector<float> xf(x.begin(), x.end());
  std::vector<std::complex<float>> out(static_cast<std::size_t>(n) * J);
  // Frequencies 1 / period, from the longest period of the grid to smin.
  const float f0 = static_cast<float>(
      1.0 / (job.smin * std::exp(std::log(2.0) * job.octaves)));
  const float f1 = static_cast<float>(1.0 / job.smin);
  Morlet wavelet(static_cast<float>(job.omega0 / 6.283185307179586));
  Scales scales(&wavelet, FCWT_LOGSCALES, 1, f0, f1, J);
  FCWT fcwt(&wavelet, 1, false, false);
  bench::measure("fcwt", job,
                 [&] { fcwt.cwt(xf.data(), n, out.data(), &scales); });

  std::vector<double> scale_list(J), re(out.size()), im(out.size());
  talvo::dyadic_scales(scale_list.data(), J, job.smin, job.voices);
  const talvo::Grid grid{job.dt, talvo::Morlet{job.omega0}, scale_list.data(),
                         J, 1};
  talvo::forward_engine(x.data(), n, grid,
                        talvo::FlatRows<double>{re.data(), im.data(), J});
  double largest = 0.0;
  for (std::size_t k = 0; k < re.size(); ++k)
    largest = std::max(largest, std::hypot(re[k], im[k]));
  double best = INFINITY;
  for (int order = 0; order < 2; ++order) {
    double worst = 0.0;
    for (int j = 0; j < J; ++j) {
      const int c = order == 0 ? J - 1 - j : j;  // fCWT's column of scale j
      std::complex<double> num = 0.0, den = 0.0;
      for (int t = 0; t < n; ++t) {
        const std::complex<double> f(out[static_cast<std::size_t>(c) * n + t]);
        const std::complex<double> w(re[t * J + j], im[t * J + j]);
        num += std::conj(f) * w;
        den += std::conj(f) * f;
      }
      const std::complex<double> a =
          std::abs(den) > 0.0 ? num / den : std::complex<double>(0.0);
      for (int t = 0; t < n; ++t) {
        const std::complex<double> f(out[static_cast<std::size_t>(c) * n + t]);
        const std::complex<double> w(re[t * J + j], im[t * J + j]);
        worst = std::max(worst, std::abs(a * f - w));
      }
    }
    best = std::min(best, worst / largest);
  }
  std::fprintf(stderr, "fcwt agreement %.3e\n", best);
  bench::write_result(argv[5], re, im);
}
