#include "../console.h"

#include <R_ext/Print.h>

namespace talvo {

// The text goes in as an argument, never as the format: whatever it holds,
// a '%' in it cannot make Rprintf read arguments that are not there.
void console_print(const char *text) { Rprintf("%s", text); }

}  // namespace talvo
