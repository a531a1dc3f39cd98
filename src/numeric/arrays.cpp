#include "arrays.h"

#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "../console.h"
#include "talvo.h"

namespace talvo {
namespace {

constexpr const char *kVectorFailure = "allocation failure in dvector()";
constexpr const char *kRowTableFailure = "allocation failure 1 in matrix()";
constexpr const char *kDataFailure = "allocation failure 2 in matrix()";

// malloc of count elements of elem bytes, or NULL when count is negative or
// count * elem does not fit size_t.
void *checked_malloc(index_t count, std::size_t elem) {
  if (count < 0) return nullptr;
  const auto n = static_cast<std::uint64_t>(count);
  if (n > std::numeric_limits<std::size_t>::max() / elem) return nullptr;
  return std::malloc(static_cast<std::size_t>(n) * elem);
}

// hi - lo + 1 + extra: the element count of the range [lo, hi] with extra
// spare elements, or -1 when it leaves the 64-bit range.
index_t span_count(index_t lo, index_t hi, index_t extra) {
  index_t count = 0;
  if (__builtin_sub_overflow(hi, lo, &count) ||
      __builtin_add_overflow(count, 1 + extra, &count))
    return -1;
  return count;
}

// Element count of a matrix's data block, nrow * ncol + 1, or -1 when the
// product leaves the 64-bit range.
index_t data_count(index_t nrow, index_t ncol) {
  if (ncol < 0) return -1;
  if (ncol != 0 && nrow > (std::numeric_limits<index_t>::max() - 1) / ncol)
    return -1;
  return nrow * ncol + 1;
}

template <class T>
T **matrix_alloc(index_t rl, index_t rh, index_t cl, index_t ch) {
  // A matrix has at least one row: the first row pointer always goes into
  // the table's second entry.
  const index_t nrow = span_count(rl, rh, 0);
  const index_t ncol = span_count(cl, ch, 0);
  auto **table = static_cast<T **>(
      nrow >= 1 ? checked_malloc(span_count(rl, rh, 1), sizeof(T *)) : nullptr);
  if (table == nullptr) {
    console_print(kRowTableFailure);
    return nullptr;
  }
  auto *data =
      static_cast<T *>(checked_malloc(data_count(nrow, ncol), sizeof(T)));
  if (data == nullptr) {
    std::free(table);
    console_print(kDataFailure);
    return nullptr;
  }
  // Row pointers step by ncol elements; integer arithmetic again, because
  // for cl > 1 every row pointer lies before its row.
  const auto stride = static_cast<std::uintptr_t>(ncol) * sizeof(T);
  auto row = reinterpret_cast<std::uintptr_t>(one_based_handle<T>(data, cl));
  for (index_t k = 1; k <= nrow; ++k, row += stride)
    table[k] = reinterpret_cast<T *>(row);
  return one_based_handle<T *>(table, rl);
}

template <class T>
void matrix_free(T **m, index_t rl, index_t cl) {
  if (m == nullptr) return;
  auto **table = static_cast<T **>(block_of(m, rl));
  std::free(block_of(table[1], cl));
  std::free(table);
}

// A huge page of x86-64 and arm64 Linux, in bytes and in doubles.
constexpr std::uintptr_t kHugeBytes = std::uintptr_t{1} << 21;
constexpr index_t kHugeDoubles = kHugeBytes / sizeof(double);

// Asks the kernel to back the 2 MiB-aligned range [lo, hi) with huge pages
// (Linux; elsewhere nothing). Advice only: where the kernel declines, the
// block is as it was.
void advise_huge_pages(std::uintptr_t lo, std::uintptr_t hi) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (hi > lo)
    (void)madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#else
  (void)lo;
  (void)hi;
#endif
}

}  // namespace

double *vector_alloc(index_t lo, index_t hi) {
  // An empty range, hi = lo - 1, still holds the spare element.
  const index_t count = span_count(lo, hi, 1);
  void *block = count >= 1 ? checked_malloc(count, sizeof(double)) : nullptr;
  if (block == nullptr) {
    console_print(kVectorFailure);
    return nullptr;
  }
  return one_based_handle<double>(block, lo);
}

void vector_free(double *v, index_t lo) {
  if (v != nullptr) std::free(block_of(v, lo));
}

double **dmatrix_alloc(index_t rl, index_t rh, index_t cl, index_t ch) {
  return matrix_alloc<double>(rl, rh, cl, ch);
}
int **imatrix_alloc(index_t rl, index_t rh, index_t cl, index_t ch) {
  return matrix_alloc<int>(rl, rh, cl, ch);
}
void dmatrix_free(double **m, index_t rl, index_t cl) {
  matrix_free(m, rl, cl);
}
void imatrix_free(int **m, index_t rl, index_t cl) { matrix_free(m, rl, cl); }

void fill_nan(double *v, index_t count) {
  for (index_t k = 0; k < count; ++k)
    v[k] = std::numeric_limits<double>::quiet_NaN();
}

void prefer_huge_pages(double *first, index_t length) {
  if (length < 4 * kHugeDoubles) return;  // below 8 MiB: little to gain
  const auto begin = reinterpret_cast<std::uintptr_t>(first);
  const auto end = begin + static_cast<std::uintptr_t>(length) * sizeof(double);
  advise_huge_pages((begin + kHugeBytes - 1) & ~(kHugeBytes - 1),
                    end & ~(kHugeBytes - 1));
}

double *scratch_alloc(index_t length, void *&block) {
  constexpr index_t kPage = kHugeDoubles;
  block = nullptr;
  if (length < kPage / 2) {
    double *v = vector_alloc(0, length - 1);
    if (v != nullptr) block = block_of(v, 0);
    return v;
  }
  // length rounded up to whole pages, and a page more to align in.
  const index_t pages = length / kPage + (length % kPage != 0 ? 2 : 1);
  if (pages > std::numeric_limits<index_t>::max() / kPage ||
      (block = checked_malloc(pages * kPage, sizeof(double))) == nullptr) {
    console_print(kVectorFailure);
    return nullptr;
  }
  const std::uintptr_t at =
      (reinterpret_cast<std::uintptr_t>(block) + kHugeBytes - 1) &
      ~(kHugeBytes - 1);
  advise_huge_pages(at,
                    at + static_cast<std::uintptr_t>(pages - 1) * kHugeBytes);
  return reinterpret_cast<double *>(at);
}

}  // namespace talvo

// ---- exported C interface ----

double *dvector(int lo, int hi) { return talvo::vector_alloc(lo, hi); }

double **dmatrix(int rl, int rh, int cl, int ch) {
  return talvo::dmatrix_alloc(rl, rh, cl, ch);
}

int **imatrix(int rl, int rh, int cl, int ch) {
  return talvo::imatrix_alloc(rl, rh, cl, ch);
}

void free_dvector(double *v, int lo, int /*hi*/) { talvo::vector_free(v, lo); }

void free_dmatrix(double **m, int rl, int /*rh*/, int cl, int /*ch*/) {
  talvo::dmatrix_free(m, rl, cl);
}

void free_imatrix(int **m, int rl, int /*rh*/, int cl, int /*ch*/) {
  talvo::imatrix_free(m, rl, cl);
}
