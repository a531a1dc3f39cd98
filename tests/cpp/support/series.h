// Small helpers shared by the transform tests: one-based buffers, seeded
// random series and the comparison against an oracle.
#ifndef TALVO_TEST_SERIES_H
#define TALVO_TEST_SERIES_H

#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "oracle.h"
#include "talvo.h"

namespace talvo_test {

using oracle::cld;

// A one-based double array over [1, n]: element 0 is spare.
struct OneBased {
  explicit OneBased(std::size_t n, double fill = 0.0) : v(n + 1, fill) {}
  double *get() { return v.data(); }
  double &operator[](std::size_t i) { return v[i]; }
  std::vector<double> v;
};

// A coefficient matrix from the library's allocator, released on scope
// exit.
struct CoefMatrix {
  CoefMatrix(int nrow, int ncol, double fill) : rows(nrow), cols(ncol) {
    m = dmatrix(1, nrow, 1, ncol < 1 ? 1 : ncol);
    for (int r = 1; r <= nrow; ++r)
      for (int c = 1; c <= (ncol < 1 ? 1 : ncol); ++c) m[r][c] = fill;
  }
  ~CoefMatrix() { free_dmatrix(m, 1, rows, 1, cols); }
  CoefMatrix(const CoefMatrix &) = delete;
  CoefMatrix &operator=(const CoefMatrix &) = delete;
  // Column c as complex values, t = 1 ... rows / 2.
  std::vector<cld> column(int c) const {
    std::vector<cld> z(rows / 2);
    for (int t = 1; t <= rows / 2; ++t)
      z[t - 1] = cld(m[2 * t - 1][c], m[2 * t][c]);
    return z;
  }
  int rows, cols;
  double **m;
};

inline std::vector<double> random_series(std::size_t n, std::uint32_t seed,
                                         double spread = 1.0) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal(0.0, spread);
  std::vector<double> x(n);
  for (auto &v : x) v = normal(gen);
  return x;
}

inline long double norm2(const std::vector<cld> &z) {
  long double s = 0;
  for (const auto &v : z) s += std::norm(v);
  return std::sqrt(s);
}

// Largest |got - want| over a series, or +inf when non-finiteness differs
// at any point (a NaN or an infinity must appear exactly where the oracle
// has one).
inline long double max_error(const std::vector<cld> &got,
                             const std::vector<cld> &want) {
  long double worst = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const bool gf =
        std::isfinite(got[k].real()) && std::isfinite(got[k].imag());
    const bool wf =
        std::isfinite(want[k].real()) && std::isfinite(want[k].imag());
    if (gf != wf) return INFINITY;
    if (gf) worst = std::max(worst, std::abs(got[k] - want[k]));
  }
  return worst;
}

}  // namespace talvo_test

#endif
