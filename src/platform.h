// What the library asks of the platform at run time, where the platform
// offers it.
#ifndef TALVO_PLATFORM_H
#define TALVO_PLATFORM_H

#include <cstdint>

namespace talvo {

// The size in bytes of the largest cache the calling core reaches (on most
// machines its share of the L3), or 0 when the platform does not say.
// Linux: the kernel's description of cpu0's caches, else sysconf's L3 or
// L2 size.
std::int64_t largest_cache_bytes();

}  // namespace talvo

#endif
