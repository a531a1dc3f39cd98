// The timed calls of talvo's invmorlet or cwtmorlet, for bench/compare;
// built a second time on the straightforward algorithm of support/, the
// tests' oracle for the engine.
#include "harness.h"
#include "talvo.h"

#ifdef TALVO_BENCH_STRAIGHTFORWARD
#include "../support/reference.h"
namespace impl = reference;
static const char *const kName = "straightforward";
#else
namespace impl {
using ::cwtmorlet;
using ::invmorlet;
}  // namespace impl
static const char *const kName = "talvo";
#endif

int main(int argc, char **argv) {
  const bench::Job job = bench::parse(argc, argv);
  const int J = job.J(), power = 1;
  std::vector<double> x, re, im, out_re, out_im;
  if (job.op == "invmorlet") {
    bench::make_coefficients(job.n, J, re, im);
    out_re.assign(job.n, 0.0);
    out_im.assign(job.n, 0.0);
    bench::measure(kName, job, [&] {
      impl::invmorlet(re.data(), im.data(), &job.n, &job.dt, &job.smin,
                      &job.octaves, &job.voices, &job.omega0, out_re.data(),
                      out_im.data());
    });
  } else {
    bench::make_series(job.n, x);
    out_re.assign(static_cast<std::size_t>(job.n) * J, 0.0);
    out_im.assign(out_re.size(), 0.0);
    bench::measure(kName, job, [&] {
      impl::cwtmorlet(x.data(), &job.n, &job.dt, &job.smin, &job.octaves,
                      &job.voices, &job.omega0, &power, out_re.data(),
                      out_im.data());
    });
  }
  bench::write_result(argv[5], out_re, out_im);
}
