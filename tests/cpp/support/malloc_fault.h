// Deterministic allocation failure for the test programs that link the
// library's objects with -Wl,--wrap=malloc,--wrap=free: every malloc and
// free of those objects goes through the wrappers, which pass it on unless
// a MallocFault is in scope. The library itself carries no test seam.
#ifndef TALVO_TEST_MALLOC_FAULT_H
#define TALVO_TEST_MALLOC_FAULT_H

#include <cstddef>

namespace talvo_test {

// While alive: a request above max_bytes fails, and so does the
// fail_at-th request (counting from 1; 0 means none). calls() counts the
// requests that reached the wrapper, live() the blocks given out and not
// yet freed since it was made.
class MallocFault {
 public:
  explicit MallocFault(std::size_t max_bytes, long fail_at = 0);
  ~MallocFault();
  MallocFault(const MallocFault &) = delete;
  MallocFault &operator=(const MallocFault &) = delete;

  long calls() const;
  long live() const;
};

}  // namespace talvo_test

#endif
