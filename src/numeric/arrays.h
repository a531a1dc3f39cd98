// One-based arrays.
//
// A vector over [lo, hi] is one heap block of hi - lo + 2 elements whose
// second element is v[lo]; v[lo - 1] is a spare element that keeps every
// index lo - 1 ... hi inside the block. A matrix over rows [rl, rh] and
// columns [cl, ch] is a row table of nrow + 1 pointers (entry 0 spare) and
// one data block of nrow * ncol + 1 elements (element 0 spare) in which the
// rows lie one after another: element (r, c) is at 1 + (r - rl) ncol +
// (c - cl).
//
// Bounds and counts are 64-bit here so that sizes such as 2 n or 2 n J are
// never formed in 32 bits; the exported int allocators forward to these.
// Every byte count is checked for overflow before malloc, and a size that
// does not fit counts as a failed allocation.
#ifndef TALVO_NUMERIC_ARRAYS_H
#define TALVO_NUMERIC_ARRAYS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace talvo {

using index_t = std::int64_t;

// Handle of a block moved so that handle[lo] is the block's second
// element. Formed with integer address arithmetic: for lo > 1 the handle
// lies before the block, and a pointer formed there by pointer arithmetic
// would be undefined behaviour.
template <class T>
T *one_based_handle(void *block, index_t lo) {
  const auto shift = (static_cast<std::uintptr_t>(lo) - 1) * sizeof(T);
  return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(block) - shift);
}

// The block a handle made by one_based_handle belongs to.
template <class T>
void *block_of(T *handle, index_t lo) {
  const auto shift = (static_cast<std::uintptr_t>(lo) - 1) * sizeof(T);
  return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(handle) +
                                  shift);
}

// The zero-based view of a one-based handle (element 1 becomes element 0),
// by integer arithmetic for the same reason as above: the handle may lie
// before its block.
template <class T>
T *zero_based(T *handle) {
  return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(handle) +
                               sizeof(T));
}

// Vector of doubles over [lo, hi]; NULL after "allocation failure in
// dvector()" when hi < lo - 1 or the size cannot be had.
double *vector_alloc(index_t lo, index_t hi);
void vector_free(double *v, index_t lo);

double **dmatrix_alloc(index_t rl, index_t rh, index_t cl, index_t ch);
int **imatrix_alloc(index_t rl, index_t rh, index_t cl, index_t ch);
void dmatrix_free(double **m, index_t rl, index_t cl);
void imatrix_free(int **m, index_t rl, index_t cl);

// Writes quiet NaN over v[0 ... count-1] (nothing for count <= 0): the
// value of every result that could not be computed.
void fill_nan(double *v, index_t count);

// Asks the kernel to back the 2 MiB-aligned interior of a large block of
// length doubles (8 MiB or more) with huge pages, before its first write
// (Linux; elsewhere nothing): the results the host hands to R, whose
// blocks R makes. A large block comes fresh from the kernel on every
// call, and faulting it in 4 KiB at a time costs about as much as the
// transform itself (measured: 12 of 26 ms for the first call at n = 65536;
// R's result of 65536 x 97 coefficients 61 ms fresh against 33 ms
// advised).
void prefer_huge_pages(double *first, index_t length);

// A block for length doubles of scratch, its first element returned and
// the block to free in block: from vector_alloc(0, length - 1) below 1 MiB
// (so a failure prints its message), and from 1 MiB on starting on a 2 MiB
// boundary, in whole 2 MiB pages advised for huge pages before their first
// write, inside a block of those pages and one more to align in. A fresh
// block of a few MiB comes from the kernel 4 KiB at a time (an R session
// returns it between calls, where a C program's heap keeps it), and the
// whole pages bring it in a few faults instead of hundreds: at 2^16 points
// on an FFT of 2^17, a call of cwt_morlet() in an R session faulted
// 2200-4200 pages before, 300-1300 after.
double *scratch_alloc(index_t length, void *&block);

// Owning scratch vector of doubles, counted from 0, from scratch_alloc().
// Starts empty; allocate() makes the block, so that a chain
// `a.allocate(..) && b.allocate(..)` stops at the first failure and every
// block obtained is released on return.
class Vector {
 public:
  Vector() = default;
  ~Vector() { std::free(block_); }
  Vector(const Vector &) = delete;
  Vector &operator=(const Vector &) = delete;

  bool allocate(index_t length) {
    std::free(block_);
    v_ = scratch_alloc(length, block_);
    return v_ != nullptr;
  }
  double *data() const { return v_; }

 private:
  double *v_ = nullptr;
  void *block_ = nullptr;
};

}  // namespace talvo

#endif
