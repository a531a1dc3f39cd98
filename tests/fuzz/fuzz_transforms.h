// The parts of a transform call that every transform target decodes the
// same way, and the comparison of a result with the straightforward one.
#ifndef TALVO_FUZZ_TRANSFORMS_H
#define TALVO_FUZZ_TRANSFORMS_H

#include <sstream>

#include "../cpp/support/agreement.h"
#include "fuzz_input.h"

namespace talvo_fuzz {

struct Setting {
  int n;
  double dt, omega0;
  int power;
  std::string describe() const {
    std::ostringstream o;
    o << "n=" << n << " dt=" << dt << " omega0=" << omega0
      << " power=" << power;
    return o.str();
  }
};

// Sizes up to max_n (small ones most often), positive dt, omega0 mostly
// the usual 6 but of any kind at times, power -3 ... 3.
inline Setting setting(FuzzedDataProvider &in, int max_n) {
  Setting s;
  s.n = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 64)
                         : in.ConsumeIntegralInRange<int>(1, max_n);
  s.dt = in.ConsumeBool() ? 1.0 : positive_double(in);
  s.omega0 = in.ConsumeBool() ? 6.0 : any_double(in);
  s.power = in.ConsumeIntegralInRange<int>(-3, 3);
  return s;
}

// The scales of cwt and invcwt: nscales -2 ... 64, and J = max(nscales, 1)
// values of any kind in list[1 ... J] (one even when nscales < 1, so that
// the arrays are never empty).
struct ScaleList {
  int nscales, J;
  std::vector<double> list;
};

inline ScaleList scale_list(FuzzedDataProvider &in, const Setting &s) {
  ScaleList l;
  l.nscales = in.ConsumeIntegralInRange<int>(-2, 64);
  l.J = l.nscales < 1 ? 1 : l.nscales;
  l.list.assign(l.J + 1, 0.0);
  for (int j = 1; j <= l.J; ++j) l.list[j] = any_scale(in, s.dt, s.n);
  return l;
}

inline void compare(double got, double want, const talvo_test::Expectation &e,
                    const std::string &where) {
  const std::string wrong = talvo_test::disagreement(got, want, e);
  if (!wrong.empty()) fail(where + ": " + wrong);
}

// Bitwise equality, so that NaN inputs count as unchanged.
inline bool same_bits(const std::vector<double> &a,
                      const std::vector<double> &b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace talvo_fuzz

#endif
