// Complex values where they lie, as two arrays of doubles: value t (from 0)
// of column j (from 0) has its real part at re[t * step + j * column] and
// its imaginary part at im[t * step + j * column]. The one view of every
// complex array the library reads or writes:
//   - split arrays, the FFT's own (re and im apart, step 1): {re, im};
//   - R's complex vector, or its column-major complex matrix of n rows
//     (interleaved pairs): {z, z + 1, 2, 2 n};
//   - time-major arrays of J scales (time t's scales side by side):
//     {re, im, J, 1}.
#ifndef TALVO_NUMERIC_COMPLEX_VIEW_H
#define TALVO_NUMERIC_COMPLEX_VIEW_H

#include "arrays.h"

namespace talvo {

template <class T = double>
struct ComplexView {
  T *re, *im;
  index_t step = 1, column = 0;

  // Column j as a view of its own.
  ComplexView column_of(index_t j) const {
    return ComplexView{re + j * column, im + j * column, step, 0};
  }
  // Whether the values are (re, im) pairs one after another.
  bool interleaved() const { return step == 2 && im == re + 1; }
};

// The interleaved (re, im) pairs of n rows from z on, column after column:
// R's complex vector or matrix.
template <class T>
ComplexView<T> interleaved_columns(T *z, index_t n) {
  return ComplexView<T>{z, z + 1, 2, 2 * n};
}

}  // namespace talvo

#endif
