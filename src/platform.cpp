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
