// The transform engine's FFT: radix-4 Stockham (autosort, so no bit
// reversal pass) on split complex arrays, with one radix-2 stage when
// log2(n) is odd.
//
// A plan holds the twiddle factors of one length in a scratch block from
// the library's allocator; it is made per call and shared by every
// transform of that call. Neither direction is scaled:
// backward(forward(x)) = n x.
#ifndef TALVO_NUMERIC_FFT_PLAN_H
#define TALVO_NUMERIC_FFT_PLAN_H

#include "arrays.h"

namespace talvo {

// n complex values as two arrays of n doubles, counted from 0.
struct Split {
  double *re;
  double *im;
};

class FftPlan {
 public:
  // Prepares length n, a power of two >= 1. False after an allocation
  // failure (its message printed).
  bool prepare(index_t n);
  index_t size() const { return n_; }

  // X_k = sum_t x_t exp(-2 pi i k t / n). data is transformed with the
  // help of work (n values more); the result is in one of the two, and the
  // return value says which. Both are overwritten.
  Split forward(Split data, Split work) const;
  // X_k = sum_t x_t exp(+2 pi i k t / n), the same way.
  Split backward(Split data, Split work) const;

 private:
  index_t n_ = 0;
  // w_r[p] = exp(-2 pi i r p / n), r = 1, 2, 3, p < n/4: six arrays of n/4
  // doubles, re and im of w1, w2, w3, one after another.
  Vector table_;
};

}  // namespace talvo

#endif
