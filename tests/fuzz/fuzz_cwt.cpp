// cwt against the straightforward algorithm on any in-contract call:
// n up to 4096, any values and scales, nscales -2 ... 64, power -3 ... 3.
// Only rows [1, 2n] x columns [1, nscales] may be written.
#include "../../support/reference.h"
#include "../cpp/support/series.h"
#include "fuzz_transforms.h"
#include "talvo.h"

using talvo_test::CoefMatrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo_fuzz::Setting s = talvo_fuzz::setting(in, 4096);
  const talvo_fuzz::ScaleList l = talvo_fuzz::scale_list(in, s);
  const int nscales = l.nscales, J = l.J;
  std::vector<double> scales = l.list, x(s.n + 1);
  const std::vector<double> values = talvo_fuzz::doubles(in, s.n);
  std::copy(values.begin(), values.end(), x.begin() + 1);
  const std::vector<double> x0 = x, scales0 = scales;

  // One spare column beyond nscales, to see that it stays as it was.
  CoefMatrix got(2 * s.n, J + 1, -5.0), want(2 * s.n, J + 1, -5.0);
  cwt(x.data(), s.n, s.dt, s.omega0, scales.data(), nscales, got.m, s.power);
  reference::cwt(x.data(), s.n, s.dt, s.omega0, scales.data(), nscales, want.m,
                 s.power);
  if (!talvo_fuzz::same_bits(x, x0) || !talvo_fuzz::same_bits(scales, scales0))
    talvo_fuzz::fail("cwt changed its inputs");
  for (int j = 1; j <= J + 1; ++j) {
    const bool written = j <= nscales;
    const auto e =
        written ? talvo_test::forward_expectation(values.data(), s.n, s.dt,
                                                  s.omega0, scales[j], s.power)
                : talvo_test::Expectation{0.0, 0.0, true};
    for (int r = 1; r <= 2 * s.n; ++r) {
      if (!written) {
        if (got.m[r][j] != -5.0)
          talvo_fuzz::fail("cwt wrote a column beyond nscales");
        continue;
      }
      std::ostringstream where;
      where << "cwt " << s.describe() << " scale " << scales[j] << " row " << r;
      talvo_fuzz::compare(got.m[r][j], want.m[r][j], e, where.str());
    }
  }
  return 0;
}
