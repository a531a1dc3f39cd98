// four1 on any power-of-two length up to 1024 and any values, against the
// long-double direct DFT (the bound of fuzz_dft.h), and data[0] and the
// element after the end never touched.
#include <sstream>

#include "fuzz_dft.h"
#include "talvo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const std::uint32_t n = 1u << in.ConsumeIntegralInRange<int>(0, 10);
  const int sign = in.ConsumeBool() ? 1 : -1;
  std::vector<double> data(2 * n + 2);
  data[0] = data[2 * n + 1] = 777.0;
  const std::vector<double> values = talvo_fuzz::doubles(in, 2 * n);
  std::copy(values.begin(), values.end(), data.begin() + 1);
  four1(data.data(), n, sign);
  if (data[0] != 777.0 || data[2 * n + 1] != 777.0)
    talvo_fuzz::fail("four1 wrote outside data[1 ... 2n]");
  const talvo_fuzz::DftCheck dft(values, sign);
  std::ostringstream what;
  what << "four1 n=" << n << " sign=" << sign;
  for (std::uint32_t j = 0; j < n; ++j)
    dft.bin(j, data[2 * j + 1], data[2 * j + 2], what.str());
  return 0;
}
