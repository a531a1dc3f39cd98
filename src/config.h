// How the library is compiled: the vector lane type of simd.h
// (TALVO_HAVE_V4), the AVX2 clones and forced inlining, each where the
// compiler and the platform allow it.
//
// TALVO_NO_SIMD (the CMake option of that name) keeps the portable scalar
// code only: no vector lane type and no clones, the code a compiler
// without the GCC/clang vector extension builds.
#ifndef TALVO_CONFIG_H
#define TALVO_CONFIG_H

#if (defined(__GNUC__) || defined(__clang__)) && !defined(TALVO_NO_SIMD)
#define TALVO_HAVE_V4 1
#endif

// AddressSanitizer or ThreadSanitizer, under either compiler's way of
// saying so: both own the allocator and must be set up before any code of
// the library's runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TALVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TALVO_ASAN 1
#endif
#endif

// Function multiversioning: an AVX2 clone beside the baseline one, picked
// once at load by the CPU's features (TALVO_CLONES), and for the plain
// stages of the FFT and the tiles of the time-major rows an AVX-512 one
// before them (TALVO_WIDE_CLONES). The lanes stay four doubles wide in
// every clone; the AVX-512 one addresses 32 vector registers instead of 16
// (AVX-512VL), which hold a butterfly's inputs, twiddles and outputs
// without spilling them to the stack (measured: 3-6 % less time for
// cwtmorlet and invmorlet at 1000 and 4096 points on 97 scales). The
// four-step split's passes, which juggle more indices than values, keep
// the AVX2 clone: with every function cloned so, invmorlet at 2^20 points
// took 7-29 % longer (medians of seven interleaved runs), and GCC there
// keeps the integers it spills in vector registers. Every clone does the
// same operations in the same order, so the bits are the same.
//
// Only where the compiler and the platform's loader support it, and not
// under AddressSanitizer or ThreadSanitizer: the loader runs the clones'
// resolvers before the sanitizer's runtime is set up. Only on functions of
// internal linkage: the resolver of a clone with external linkage is
// exported, whatever its visibility.
#if defined(__x86_64__) && defined(__has_attribute) && !defined(TALVO_ASAN) && \
    defined(TALVO_HAVE_V4)
#if __has_attribute(target_clones) && defined(__linux__)
#define TALVO_CLONES __attribute__((target_clones("avx2", "default")))
// The x86-64-v4 level (AVX-512 F, BW, CD, DQ and VL) is a clone's name
// from GCC 12 and clang 14 on. TALVO_NO_AVX512 (the CMake option) leaves
// it out, so that the AVX2 clone is also the one that runs, and is tested,
// on an AVX-512 machine.
#if ((defined(__clang__) && __clang_major__ >= 14) || \
     (!defined(__clang__) && __GNUC__ >= 12)) &&     \
    !defined(TALVO_NO_AVX512)
#define TALVO_WIDE_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif
#endif
#ifndef TALVO_CLONES
#define TALVO_CLONES
#endif
#ifndef TALVO_WIDE_CLONES
#define TALVO_WIDE_CLONES TALVO_CLONES
#endif

// A short loop of a constant count (a butterfly's four legs, four lanes,
// a block's columns) unrolled whole: the arrays it indexes then live in
// registers, not on the stack. GCC does this by itself at -O3 but not at
// -O2, R's default, where the FFT ran a fifth to a third slower for it.
// The arithmetic is the same either way.
#define TALVO_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define TALVO_UNROLL(count) TALVO_PRAGMA(unroll count)
#elif defined(__GNUC__) && __GNUC__ >= 8
#define TALVO_UNROLL(count) TALVO_PRAGMA(GCC unroll count)
#else
#define TALVO_UNROLL(count)
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TALVO_INLINE inline __attribute__((always_inline))
#else
#define TALVO_INLINE inline
#endif

#endif
