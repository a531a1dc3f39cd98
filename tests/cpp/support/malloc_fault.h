// Deterministic allocation failure for the test programs that link the
// library's objects with -Wl,--wrap=malloc: every malloc of those objects
// goes through __wrap_malloc, which passes it on unless a MallocFault is in
// scope. The library itself carries no test seam.
#ifndef TALVO_TEST_MALLOC_FAULT_H
#define TALVO_TEST_MALLOC_FAULT_H

#include <cstddef>

namespace talvo_test {

// While alive: a request above max_bytes fails, and so does the
// fail_at-th request (counting from 1; 0 means none). calls() counts the
// requests that reached the wrapper.
class MallocFault {
 public:
  explicit MallocFault(std::size_t max_bytes, long fail_at = 0);
  ~MallocFault();
  MallocFault(const MallocFault &) = delete;
  MallocFault &operator=(const MallocFault &) = delete;

  long calls() const;
};

}  // namespace talvo_test

#endif
