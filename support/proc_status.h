// A field of /proc/self/status in KiB (VmRSS:, VmHWM:, ...); -1 where the
// file or the field does not exist.
#ifndef TALVO_TEST_PROC_STATUS_H
#define TALVO_TEST_PROC_STATUS_H

namespace talvo_test {

long status_kib(const char *key);

}  // namespace talvo_test

#endif
