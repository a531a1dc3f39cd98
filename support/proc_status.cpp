/*
 * Scans /proc/self/status word by word, matching the key exactly, colon included, and skipping
 * other lines.
 */
#include "proc_status.h"

#include <fstream>
#include <string>

namespace talvo_test {

long status_kib(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string k;
  long v = 0;
  while (status >> k) {
    if (k == key) {
      status >> v;
      return v;
    }
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

}  // namespace talvo_test
