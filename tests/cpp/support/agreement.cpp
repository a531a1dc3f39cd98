#include "agreement.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include "../../../support/reference.h"
#include "oracle.h"
#include "talvo.h"

namespace talvo_test {
namespace {

// Room below DBL_MAX for the growth inside an FFT of nfft points and the
// products around it, with a margin for rounding.
bool fits(long double magnitude, long long nfft) {
  return magnitude * nfft * 64.0L < DBL_MAX;
}

// Each butterfly of a subnormal value rounds by up to half the smallest
// subnormal, and the errors of a stage add up through the stages after it.
// The straightforward algorithm also multiplies such rounded values by the
// factors that come after them: the forward factor times the growth nfft
// of the back transform, and in the inverse the weight of the scale (it
// rounds f times a subnormal bin to the grid of the smallest subnormal and
// only then multiplies by w), so the allowance grows with those factors.
// For data of normal size it stays far below 1e-12 B. The factors multiply
// in last, one at a time, so that the allowance stays finite where long
// double is only double.
double subnormal_floor(long long nfft, std::size_t scales, long double g,
                       long double w = 1.0L) {
  const long double units = 64.0L * nfft * (scales + 1) * DBL_TRUE_MIN;
  return static_cast<double>(units * g * w);
}

// max(1, |v|) for a finite v; a non-finite factor leaves nothing finite to
// allow for.
long double at_least_one(long double v) {
  return std::isfinite(v) ? std::fmax(1.0L, std::fabs(v)) : 1.0L;
}

struct Norms {
  long double l1 = 0, l2 = 0;  // of the finite values only
};

// ||v||_2 scaled by the largest value, so that neither tiny nor huge values
// underflow or overflow in the squares, whatever long double is.
Norms norms(const double *v, std::size_t count) {
  long double big = 0, sum2 = 0;
  Norms s;
  for (std::size_t k = 0; k < count; ++k)
    if (std::isfinite(v[k])) big = std::fmax(big, std::fabs((long double)v[k]));
  if (big == 0) return s;
  for (std::size_t k = 0; k < count; ++k)
    if (std::isfinite(v[k])) {
      s.l1 += std::fabs(static_cast<long double>(v[k]));
      const long double r = v[k] / big;
      sum2 += r * r;
    }
  s.l2 = big * std::sqrt(sum2);
  return s;
}

// How far the definition's argument of a bin may lie from an evaluation's
// that forms it in another order: each side rounds about five times, so 16
// half-ulps of the argument.
constexpr long double kArgumentRounding = 8 * DBL_EPSILON;

// Units of the smallest subnormal by which a subnormal value of the wavelet
// may differ between two evaluations: the definition rounds its exponential
// and then its product with pi^(-1/4), each by up to a unit, and another
// evaluation rounds once more.
constexpr long double kSubnormalWavelet = 4;

// The wavelet of one scale over the nfft bins at the definition's arguments,
// in long double, so that its far tail, where double's exponential is 0 or
// subnormal, still counts: ||psi||_2, and the 2-norm of how far each value
// moves when its argument moves by its rounding, psi |u| 8 eps |arg|.
struct WaveletNorms {
  long double value = 0, moved = 0;
};

// ||v||_2 scaled by the largest value, as in norms(): the squares of values
// near 1e-200 underflow where long double is only double (valgrind).
long double scaled_l2(const std::vector<long double> &v) {
  long double big = 0, sum2 = 0;
  for (long double x : v) big = std::fmax(big, x);
  if (big == 0) return 0;
  for (long double x : v) sum2 += (x / big) * (x / big);
  return big * std::sqrt(sum2);
}

WaveletNorms wavelet_norms(long long nfft, double dt, double omega0,
                           double scale) {
  const long double norm = std::pow(oracle::kTwoPi / 2, -0.25L);
  std::vector<long double> values, moved;
  for (long long j = 0; j < nfft; ++j) {
    const double arg = reference::wavelet_argument(
        static_cast<int>(j), static_cast<int>(nfft), dt, omega0, scale);
    if (!(arg > 0)) continue;
    const long double d = arg - omega0;  // rounded as the definition rounds it
    const long double e = d * d / 2;
    // Below e^-11400 even long double holds nothing; below e^-700 double's
    // exponential does not reach (and long double's is the slower one).
    if (!(e <= 11400)) continue;  // also NaN omega0
    const long double psi =
        norm * (e < 700 ? std::exp(-static_cast<double>(e)) : std::exp(-e));
    if (!(psi > 0)) continue;
    values.push_back(psi);
    moved.push_back(psi * std::fabs(d) * kArgumentRounding * std::fabs(arg));
  }
  return WaveletNorms{scaled_l2(values), scaled_l2(moved)};
}

// What the bound and the definition's rounding of one column come to: its
// factor f (the scale's forward factor, or f0 times the inverse weight),
// ||column||_2 and the wavelet's norms, with g = |f| nfft.
struct ColumnTerms {
  long double bound, rounding;
};

ColumnTerms column_terms(long double g, long double l2, long long nfft,
                         const WaveletNorms &psi) {
  const long double per_bin = g * l2 / std::sqrt((long double)nfft);
  return ColumnTerms{
      per_bin * psi.value,
      per_bin * psi.moved + kSubnormalWavelet * DBL_TRUE_MIN * g * l2};
}

}  // namespace

// The straightforward forward transform multiplies the FFT of x (each bin
// at most ||x||_1) by the factor f = scaling(a, power, nfft, dt) and a
// spectrum value <= 1, then transforms back (growth <= nfft). A
// non-finite f makes every output non-finite whatever the data, so only
// finite factors can overflow.
Expectation forward_expectation(const double *x, int n, double dt,
                                double omega0, double scale, int power) {
  const long long nfft = oracle::padded_length(n);
  const double a = omega0 / 6.283185307179586 * scale;
  const double f = scaling(a, power, static_cast<int>(nfft), dt);
  const Norms s = norms(x, static_cast<std::size_t>(n));
  const long double g = std::fabs(static_cast<long double>(f)) * nfft;
  const ColumnTerms t =
      column_terms(g, s.l2, nfft, wavelet_norms(nfft, dt, omega0, scale));
  Expectation e;
  e.bound = static_cast<double>(t.bound);
  e.rounding = static_cast<double>(t.rounding);
  e.floor = subnormal_floor(nfft, 1, at_least_one(g));
  e.exact = !std::isfinite(f) ||
            (fits(s.l1, nfft) && fits(s.l1 * at_least_one(g), nfft));
  return e;
}

// Per scale: two forward transforms with power 0 (factor f0) of the real
// and imaginary parts, times the weight w, summed over scales.
Expectation inverse_expectation(const std::vector<std::vector<double>> &columns,
                                double dt, double omega0,
                                const std::vector<double> &scales, int power) {
  const int n = static_cast<int>(columns.empty() ? 1 : columns[0].size() / 2);
  const long long nfft = oracle::padded_length(n);
  const double f0 = scaling(1.0, 0, static_cast<int>(nfft), dt);
  const long double g = std::fabs(static_cast<long double>(f0)) * nfft;
  Expectation e{0.0, 0.0, true};
  long double bound = 0, rounding = 0;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const double w = scalinv(scales[j], power);
    const Norms s = norms(columns[j].data(), columns[j].size());
    const ColumnTerms t =
        column_terms(std::fabs(static_cast<long double>(w)) * g, s.l2, nfft,
                     wavelet_norms(nfft, dt, omega0, scales[j]));
    bound += t.bound;
    rounding += t.rounding;
    e.floor =
        std::fmax(e.floor, subnormal_floor(nfft, columns.size(),
                                           at_least_one(g), at_least_one(w)));
    const long double path = s.l1 * at_least_one(g) * at_least_one(w);
    if (!fits(s.l1, nfft) || !fits(path, nfft)) e.exact = false;
  }
  e.bound = static_cast<double>(bound);
  e.rounding = static_cast<double>(rounding);
  return e;
}

std::vector<std::vector<double>> time_major_columns(const double *re,
                                                    const double *im, int n,
                                                    std::size_t J) {
  std::vector<std::vector<double>> columns(J);
  for (int t = 0; t < n; ++t)
    for (std::size_t j = 0; j < J; ++j) {
      columns[j].push_back(re[t * J + j]);
      columns[j].push_back(im[t * J + j]);
    }
  return columns;
}

std::string disagreement(double got, double want, const Expectation &e) {
  const bool gf = std::isfinite(got), wf = std::isfinite(want);
  std::ostringstream o;
  o.precision(17);
  if (gf != wf) {
    if (!e.exact) return "";
    o << "got " << got << ", straightforward " << want;
    return o.str();
  }
  const double tolerance = 1e-12 * e.bound + e.rounding + e.floor;
  if (!gf || !(std::fabs(got - want) > tolerance)) return "";
  o << "got " << got << ", straightforward " << want << ", bound " << e.bound
    << ", tolerance " << tolerance;
  return o.str();
}

}  // namespace talvo_test
