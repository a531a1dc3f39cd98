// Four doubles as one value, through the GCC/clang vector extension: the
// FFT's loops are written once for a lane type and compile to AVX2 (or
// AVX-512VL, four lanes still) in the clones made for them and to SSE2
// pairs otherwise. Loads and stores go
// through memcpy, so nothing is assumed of alignment.
#ifndef TALVO_NUMERIC_SIMD_H
#define TALVO_NUMERIC_SIMD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../config.h"

namespace talvo {

#ifdef TALVO_HAVE_V4
// A 32-byte vector travels in one AVX register only where AVX is on, so
// its value never crosses a function's boundary here: the helpers take
// and give lanes by reference, which is the same pointer in every clone.
// The copy goes through a local vector: memcpy into one is a single load
// or store, into an element of an array of lanes a copy through memory.
typedef double v4 __attribute__((vector_size(32)));

TALVO_INLINE void load4(v4 &v, const double *p) {
  v4 lanes;
  std::memcpy(&lanes, p, sizeof lanes);
  v = lanes;
}
TALVO_INLINE void store4(double *p, const v4 &v) {
  const v4 lanes = v;
  std::memcpy(p, &lanes, sizeof lanes);
}

// Rows r0 ... r3 become columns: out k holds (r0[k], r1[k], r2[k], r3[k]).
TALVO_INLINE void transpose4(v4 &r0, v4 &r1, v4 &r2, v4 &r3) {
#if defined(__clang__)
  const v4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
  const v4 t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
  const v4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
  const v4 t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
  r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  r1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  r2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
#else
  typedef long long m4 __attribute__((vector_size(32)));
  const v4 t0 = __builtin_shuffle(r0, r1, m4{0, 4, 2, 6});
  const v4 t1 = __builtin_shuffle(r0, r1, m4{1, 5, 3, 7});
  const v4 t2 = __builtin_shuffle(r2, r3, m4{0, 4, 2, 6});
  const v4 t3 = __builtin_shuffle(r2, r3, m4{1, 5, 3, 7});
  r0 = __builtin_shuffle(t0, t2, m4{0, 1, 4, 5});
  r1 = __builtin_shuffle(t1, t3, m4{0, 1, 4, 5});
  r2 = __builtin_shuffle(t0, t2, m4{2, 3, 6, 7});
  r3 = __builtin_shuffle(t1, t3, m4{2, 3, 6, 7});
#endif
}

// re = (r0, r1, r2, r3) and im = (i0, i1, i2, i3) as the pairs
// lo = (r0, i0, r1, i1), hi = (r2, i2, r3, i3): four interleaved values.
TALVO_INLINE void interleave4(const v4 &re, const v4 &im, v4 &lo, v4 &hi) {
#if defined(__clang__)
  lo = __builtin_shufflevector(re, im, 0, 4, 1, 5);
  hi = __builtin_shufflevector(re, im, 2, 6, 3, 7);
#else
  typedef long long m4 __attribute__((vector_size(32)));
  lo = __builtin_shuffle(re, im, m4{0, 4, 1, 5});
  hi = __builtin_shuffle(re, im, m4{2, 6, 3, 7});
#endif
}
#endif

// A hint that the cache line holding the byte at offset ahead from p is
// read (kWrite 0) or written (1) soon. Nothing is dereferenced, and the
// address is formed as an integer, so it may lie past the array.
template <int kWrite>
TALVO_INLINE void prefetch(const void *p, std::ptrdiff_t ahead) {
#if defined(__GNUC__) || defined(__clang__)
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p) +
                            static_cast<std::uintptr_t>(ahead);
  __builtin_prefetch(reinterpret_cast<const void *>(at), kWrite, 3);
#else
  (void)p;
  (void)ahead;
#endif
}

}  // namespace talvo

#endif
