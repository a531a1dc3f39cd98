// The verdict of the FFT targets: a transform of n values against the
// long-double direct DFT, within 8 eps log2(n) sqrt(n) ||x||_2 (plus the
// rounding of subnormal values, which the stages add up, at most doubling
// it per stage) at every bin, and non-finite exactly at the bins where the
// DFT is when no finite value can overflow.
#ifndef TALVO_FUZZ_DFT_H
#define TALVO_FUZZ_DFT_H

#include <sstream>

#include "../cpp/support/oracle.h"
#include "fuzz_input.h"

namespace talvo_fuzz {

class DftCheck {
 public:
  // values: n complex values interleaved, real part first.
  DftCheck(const std::vector<double> &values, int sign) {
    const std::size_t n = values.size() / 2;
    std::vector<oracle::cld> x(n);
    long double l1 = 0, l2 = 0;
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = oracle::cld(values[2 * k], values[2 * k + 1]);
      for (double v : {values[2 * k], values[2 * k + 1]})
        if (std::isfinite(v)) l1 += std::fabs(v), l2 += (long double)v * v;
    }
    want_ = oracle::dft(x, sign);
    exact_ = l1 * n * 64.0L < DBL_MAX;
    const long double stages = n > 1 ? std::log2((long double)n) : 1.0L;
    tol_ =
        8 * DBL_EPSILON * stages * std::sqrt((long double)n) * std::sqrt(l2) +
        4.0L * n * DBL_TRUE_MIN;
  }

  // Bin j came out as (re, im); what names the call in a failure.
  void bin(std::size_t j, double re, double im, const std::string &what) const {
    const bool gf = std::isfinite(re) && std::isfinite(im);
    const bool wf =
        std::isfinite(want_[j].real()) && std::isfinite(want_[j].imag());
    std::ostringstream o;
    o << what << " bin " << j << ": got " << re << "," << im << " DFT "
      << (double)want_[j].real() << "," << (double)want_[j].imag();
    if (gf != wf) {
      if (exact_) fail(o.str() + " (finiteness)");
      return;
    }
    if (gf && std::abs(oracle::cld(re, im) - want_[j]) > tol_)
      fail(o.str() + " (error above the bound)");
  }

 private:
  std::vector<oracle::cld> want_;
  bool exact_;
  long double tol_;
};

}  // namespace talvo_fuzz

#endif
