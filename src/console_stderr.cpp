// The console of a build without R: the text on the standard error stream.
// Never part of the R package, where the library must not write to it.
#include <cstdio>

#include "console.h"

namespace talvo {

void console_print(const char *text) { std::fputs(text, stderr); }

}  // namespace talvo
