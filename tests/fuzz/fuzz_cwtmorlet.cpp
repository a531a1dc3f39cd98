// cwtmorlet against the straightforward algorithm: n up to 2048, J <= 64
// scales of the dyadic grid, power -3 ... 3, any series. Writes n * J
// values of each output, time-major, and nothing when J <= 0. The engine
// writing R's complex matrix (each column from its FFT's last stage, the
// plain stages or the four-step split) against the same.
#include "../../src/wavelet/engine.h"
#include "../../support/reference.h"
#include "fuzz_grid.h"
#include "talvo.h"

// The settings, the grid, the split flag and the series are drawn from one byte stream, so
// changing the order of these draws changes what a saved input means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo_fuzz::Setting s = talvo_fuzz::setting(in, 2048);
  const talvo_fuzz::DyadicGrid g = talvo_fuzz::dyadic_grid(in, s);
  const bool split = in.ConsumeBool();
  const std::size_t J = g.scales.size(), nJ = J * s.n;
  const std::vector<double> x = talvo_fuzz::doubles(in, s.n), x0 = x;
  // One element is kept even when nJ is 0, so the call without scales still gets real arrays,
  // whose -5.0 shows any write.
  std::vector<double> got_re(nJ ? nJ : 1, -5.0), got_im(nJ ? nJ : 1, -5.0);
  cwtmorlet(x.data(), &s.n, &s.dt, &g.smin, &g.octaves, &g.voices, &s.omega0,
            &s.power, got_re.data(), got_im.data());
  if (!talvo_fuzz::same_bits(x, x0)) talvo_fuzz::fail("cwtmorlet changed x");
  // The scale list is empty when octaves * voices + 1 <= 0: octaves = -1 and voices = 2 give -1.
  if (J == 0) {
    if (got_re[0] != -5.0 || got_im[0] != -5.0)
      talvo_fuzz::fail("cwtmorlet without scales wrote");
    return 0;
  }
  std::vector<double> want_re(nJ), want_im(nJ);
  reference::cwtmorlet(x.data(), &s.n, &s.dt, &g.smin, &g.octaves, &g.voices,
                       &s.omega0, &s.power, want_re.data(), want_im.data());
  talvo::Grid grid{s.dt, talvo::Morlet{s.omega0}, g.scales.data(),
                   static_cast<talvo::index_t>(J), s.power};
  // A threshold of 1 puts every length at or above it, so even short series ask for the four-step
  // split.
  if (split) grid.four_step_from = 1;
  std::vector<double> z(2 * nJ, -5.0);
  bool finite = true;
  if (!talvo::forward_engine(x.data(), s.n, grid,
                             talvo::ComplexColumns{z.data(), s.n, &finite}))
    talvo_fuzz::fail("the engine could not allocate");
  bool all_finite = true;
  for (std::size_t j = 0; j < J; ++j) {
    // The expectation depends on the scale but not on t, so one serves the whole column.
    const auto e = talvo_test::forward_expectation(
        x.data(), s.n, s.dt, s.omega0, g.scales[j], s.power);
    for (int t = 0; t < s.n; ++t) {
      std::ostringstream where;
      where << "cwtmorlet " << s.describe() << g.describe() << " scale "
            << g.scales[j] << " t " << t;
      // The two layouts differ: with n = 3, J = 2, t = 1, j = 1 the time-major index is 1 * 2 + 1
      // = 3, while z holds the pair at 2 * (1 * 3 + 1) = 8 and 9.
      const double want_r = want_re[t * J + j], want_i = want_im[t * J + j];
      talvo_fuzz::compare(got_re[t * J + j], want_r, e, where.str() + " re");
      talvo_fuzz::compare(got_im[t * J + j], want_i, e, where.str() + " im");
      const double zr = z[2 * (j * s.n + t)], zi = z[2 * (j * s.n + t) + 1];
      const std::string column =
          where.str() + (split ? " split" : "") + " in R's matrix";
      talvo_fuzz::compare(zr, want_r, e, column + " re");
      talvo_fuzz::compare(zi, want_i, e, column + " im");
      all_finite = all_finite && std::isfinite(zr) && std::isfinite(zi);
    }
  }
  // The flag must match the values in z itself, not the reference: a single NaN or infinite part
  // anywhere makes all_finite false.
  if (finite != all_finite)
    talvo_fuzz::fail("the engine's note of finiteness is wrong " +
                     s.describe() + g.describe());
  return 0;
}
