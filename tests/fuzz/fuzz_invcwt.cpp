// invcwt against the straightforward algorithm on any in-contract call:
// n up to 4096, any coefficients and scales, nscales -2 ... 64, power
// -3 ... 3. Writes rec[1 ... 2n] only; the coefficients are read only.
#include "../../support/reference.h"
#include "../cpp/support/series.h"
#include "fuzz_transforms.h"
#include "talvo.h"

using talvo_test::CoefMatrix;

// The same coefficients go through invcwt and the reference, and each reconstructed value is then
// held to one expectation built from the columns in use.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const talvo_fuzz::Setting s = talvo_fuzz::setting(in, 4096);
  const talvo_fuzz::ScaleList l = talvo_fuzz::scale_list(in, s);
  const int nscales = l.nscales, J = l.J;
  std::vector<double> scales = l.list;
  CoefMatrix coef(2 * s.n, J, 0.0);
  // For nscales < 1 the matrix still has one column, but none counts as used. With nscales = -2, J
  // is 1, columns stays empty and the test j <= nscales below keeps it from being indexed.
  std::vector<std::vector<double>> columns(nscales < 1 ? 0 : J);
  for (int j = 1; j <= J; ++j) {
    const std::vector<double> v = talvo_fuzz::doubles(in, 2 * s.n);
    for (int r = 1; r <= 2 * s.n; ++r) coef.m[r][j] = v[r - 1];
    if (j <= nscales) columns[j - 1] = v;
  }
  const std::vector<double> flat0(coef.m[1], coef.m[1] + 2 * s.n * J),
      scales0 = scales;

  // Elements 0 and 2n + 1 are guards around the 1-based result.
  std::vector<double> got(2 * s.n + 2, -5.0), want(2 * s.n + 2, -5.0);
  invcwt(coef.m, s.n, s.dt, s.omega0, scales.data(), nscales, got.data(),
         s.power);
  reference::invcwt(coef.m, s.n, s.dt, s.omega0, scales.data(), nscales,
                    want.data(), s.power);
  const std::vector<double> flat(coef.m[1], coef.m[1] + 2 * s.n * J);
  // Checked after both calls, since the reference reads the same arrays.
  if (!talvo_fuzz::same_bits(flat, flat0) ||
      !talvo_fuzz::same_bits(scales, scales0))
    talvo_fuzz::fail("invcwt changed its inputs");
  if (got[0] != -5.0 || got[2 * s.n + 1] != -5.0)
    talvo_fuzz::fail("invcwt wrote outside rec[1 ... 2n]");
  // Drops the unused list[0], so that used[k] is the scale of columns[k]; both are empty when
  // nscales < 1.
  const std::vector<double> used(scales.begin() + 1,
                                 scales.begin() + 1 + columns.size());
  const auto e =
      talvo_test::inverse_expectation(columns, s.dt, s.omega0, used, s.power);
  for (int k = 1; k <= 2 * s.n; ++k) {
    std::ostringstream where;
    where << "invcwt " << s.describe() << " nscales=" << nscales << " at " << k;
    talvo_fuzz::compare(got[k], want[k], e, where.str());
  }
  return 0;
}
