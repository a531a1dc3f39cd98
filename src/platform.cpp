// What the library takes for granted of the platform, checked when it is
// compiled rather than found out from wrong numbers: R's .C hands over
// 32-bit integers and IEEE double precision, and the one-based handles are
// formed by integer address arithmetic on pointer-sized integers.
#include <cstdint>
#include <limits>

static_assert(sizeof(int) == 4, "R's integers are 32-bit: int must be too");
static_assert(std::numeric_limits<double>::is_iec559 &&
                  std::numeric_limits<double>::digits == 53,
              "the numerics assume IEEE 754 double precision");
static_assert(sizeof(std::uintptr_t) == sizeof(double *),
              "handles are formed from addresses held in uintptr_t");
static_assert(sizeof(std::int64_t) >= sizeof(std::size_t),
              "sizes are checked in 64-bit arithmetic");

#include "platform.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talvo {
namespace {

#if defined(__linux__)
// The size in a file of sysfs's cache description, "32768K" or "1M", in
// bytes; 0 when the file is not there or reads otherwise. Read with the
// system's own calls: the library uses none of the C library's streams.
std::int64_t sysfs_size(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  std::int64_t v = 0;
  ssize_t i = 0;
  for (; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v > (std::int64_t{1} << 40)) return 0;
    v = 10 * v + (text[i] - '0');
  }
  if (i < got && text[i] == 'K') return v << 10;
  if (i < got && text[i] == 'M') return v << 20;
  if (i < got && text[i] == 'G') return v << 30;
  return v;
}
#endif

}  // namespace

std::int64_t largest_cache_bytes() {
#if defined(__linux__)
  // The kernel's list first: sysconf's L3 is the C library's reading of
  // the CPU's identification, which a virtual machine may present oddly
  // (here 384 MiB for an L3 of 32 MiB).
  static const char *const kIndex[] = {
      "/sys/devices/system/cpu/cpu0/cache/index0/size",
      "/sys/devices/system/cpu/cpu0/cache/index1/size",
      "/sys/devices/system/cpu/cpu0/cache/index2/size",
      "/sys/devices/system/cpu/cpu0/cache/index3/size",
      "/sys/devices/system/cpu/cpu0/cache/index4/size"};
  std::int64_t largest = 0;
  for (const char *path : kIndex) {
    const std::int64_t size = sysfs_size(path);
    if (size > largest) largest = size;
  }
  if (largest > 0) return largest;
#if defined(_SC_LEVEL3_CACHE_SIZE) && defined(_SC_LEVEL2_CACHE_SIZE)
  const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
  if (l3 > 0) return l3;
  const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (l2 > 0) return l2;
#endif
#endif
  return 0;
}

}  // namespace talvo
