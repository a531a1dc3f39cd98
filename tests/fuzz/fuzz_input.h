// Decoding an in-contract call from the fuzzer's bytes, and the common
// end of every target: a disagreement is printed and the run stops.
#ifndef TALVO_FUZZ_INPUT_H
#define TALVO_FUZZ_INPUT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace talvo_fuzz {

// A double of any kind: most often an ordinary value of moderate size,
// otherwise any bit pattern (huge, tiny, subnormal, NaN, infinite) or one
// of the values at the edges.
inline double any_double(FuzzedDataProvider &in) {
  static const double edges[] = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 DBL_MIN,
                                 DBL_TRUE_MIN,
                                 DBL_MAX,
                                 -DBL_MAX,
                                 1e-300,
                                 1e300,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
      double d;
      const auto bits = in.ConsumeIntegral<std::uint64_t>();
      static_assert(sizeof d == sizeof bits, "IEEE double");
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 1:
      return edges[in.ConsumeIntegralInRange<std::size_t>(
          0, sizeof edges / sizeof edges[0] - 1)];
    default: {
      // mantissa in [-1, 1], decimal exponent in [-8, 8]
      const double m = in.ConsumeIntegralInRange<int>(-32768, 32767) / 32768.0;
      return m * std::pow(10.0, in.ConsumeIntegralInRange<int>(-8, 8));
    }
  }
}

// A sampling step: the contract wants dt > 0, so a positive finite double.
inline double positive_double(FuzzedDataProvider &in) {
  const double d = std::fabs(any_double(in));
  return std::isfinite(d) && d > 0 ? d : 1.0;
}

// A scale: any double, but most often one in the range the series can
// resolve, from 2 dt to its duration.
inline double any_scale(FuzzedDataProvider &in, double dt, int n) {
  if (in.ConsumeBool()) return any_double(in);
  const double u = in.ConsumeProbability<double>();
  return 2 * dt * std::pow(0.5 * n + 1, u);
}

inline std::vector<double> doubles(FuzzedDataProvider &in, std::size_t count) {
  std::vector<double> v(count);
  // A cheap fill for long arrays once the bytes run out: a ramp.
  for (std::size_t k = 0; k < count; ++k)
    v[k] = in.remaining_bytes() ? any_double(in)
                                : std::sin(0.37 * static_cast<double>(k));
  return v;
}

// The fuzzer's verdict: a message on stderr, then a crash it records.
inline void fail(const std::string &what) {
  std::fprintf(stderr, "talvo fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace talvo_fuzz

#endif
