/*
 * Wraps malloc and free around global counters that a MallocFault resets and arms and its
 * destructor disarms, so a second one made meanwhile would overwrite the first.
 */
#include "malloc_fault.h"

#include <cstdlib>

extern "C" void *__real_malloc(std::size_t size);
extern "C" void __real_free(void *p);

namespace {
bool armed = false;
std::size_t limit = 0;
long target = 0;
long seen = 0;
long given = 0;  // blocks handed out minus blocks freed while armed
}  // namespace

extern "C" void *__wrap_malloc(std::size_t size) {
  if (!armed) return __real_malloc(size);
  ++seen;
  // Counting starts at 1, so target 0 never matches; a refused request still counts in seen but
  // not in given.
  if (size > limit || seen == target) return nullptr;
  void *p = __real_malloc(size);
  if (p != nullptr) ++given;
  return p;
}

extern "C" void __wrap_free(void *p) {
  if (armed && p != nullptr) --given;
  __real_free(p);
}

namespace talvo_test {

MallocFault::MallocFault(std::size_t max_bytes, long fail_at) {
  limit = max_bytes;
  target = fail_at;
  seen = 0;
  given = 0;
  armed = true;
}

MallocFault::~MallocFault() { armed = false; }

long MallocFault::calls() const { return seen; }
long MallocFault::live() const { return given; }

}  // namespace talvo_test
