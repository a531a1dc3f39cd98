// invmorlet against the straightforward algorithm: n up to 2048, J <= 64
// scales of the dyadic grid, any coefficients. Writes rec_re and rec_im
// [0 ... n-1] only and reads the time-major coefficients in place.
#include "../../support/reference.h"
#include "fuzz_grid.h"
#include "talvo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo_fuzz::Setting s = talvo_fuzz::setting(in, 2048);
  const talvo_fuzz::DyadicGrid g = talvo_fuzz::dyadic_grid(in, s);
  const std::size_t J = g.scales.size(), nJ = J * s.n;
  // Arrays of exactly n * J values (one for J = 0), so that AddressSanitizer
  // sees any read past them.
  const std::vector<double> re = talvo_fuzz::doubles(in, nJ ? nJ : 1),
                            im = talvo_fuzz::doubles(in, nJ ? nJ : 1);
  const std::vector<double> re0 = re, im0 = im;
  std::vector<double> got_re(s.n, -5.0), got_im(s.n, -5.0);
  invmorlet(re.data(), im.data(), &s.n, &s.dt, &g.smin, &g.octaves, &g.voices,
            &s.omega0, got_re.data(), got_im.data());
  if (!talvo_fuzz::same_bits(re, re0) || !talvo_fuzz::same_bits(im, im0))
    talvo_fuzz::fail("invmorlet changed its inputs");
  if (J == 0) {  // nothing to sum
    for (int t = 0; t < s.n; ++t)
      if (got_re[t] != 0.0 || got_im[t] != 0.0)
        talvo_fuzz::fail("invmorlet without scales is not 0");
    return 0;
  }
  std::vector<double> want_re(s.n), want_im(s.n);
  reference::invmorlet(re.data(), im.data(), &s.n, &s.dt, &g.smin, &g.octaves,
                       &g.voices, &s.omega0, want_re.data(), want_im.data());
  const auto e = talvo_test::inverse_expectation(
      talvo_test::time_major_columns(re.data(), im.data(), s.n, J), s.dt,
      s.omega0, g.scales, 1);
  for (int t = 0; t < s.n; ++t) {
    std::ostringstream where;
    where << "invmorlet " << s.describe() << g.describe() << " t " << t;
    talvo_fuzz::compare(got_re[t], want_re[t], e, where.str() + " re");
    talvo_fuzz::compare(got_im[t], want_im[t], e, where.str() + " im");
  }
  return 0;
}
