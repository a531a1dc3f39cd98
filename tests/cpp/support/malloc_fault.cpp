#include "malloc_fault.h"

#include <cstdlib>

extern "C" void *__real_malloc(std::size_t size);

namespace {
bool armed = false;
std::size_t limit = 0;
long target = 0;
long seen = 0;
}  // namespace

extern "C" void *__wrap_malloc(std::size_t size) {
  if (armed) {
    ++seen;
    if (size > limit || seen == target) return nullptr;
  }
  return __real_malloc(size);
}

namespace talvo_test {

MallocFault::MallocFault(std::size_t max_bytes, long fail_at) {
  limit = max_bytes;
  target = fail_at;
  seen = 0;
  armed = true;
}

MallocFault::~MallocFault() { armed = false; }

long MallocFault::calls() const { return seen; }

}  // namespace talvo_test
