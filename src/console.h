// The one service the library takes from its host: a line of console text.
// The numerical code below calls this and nothing else for output; which
// console it reaches is chosen when the library is linked:
//   src/host/console.cpp     R's console (Rprintf): the R package and the
//                            default CMake build;
//   src/console_stderr.cpp   the standard error stream, for a build
//                            without R (CMake option TALVO_R=OFF);
//   the C++ tests            a console that keeps every text.
#ifndef TALVO_CONSOLE_H
#define TALVO_CONSOLE_H

namespace talvo {

// Prints a zero-terminated fixed text as it is, without adding a newline.
void console_print(const char *text);

}  // namespace talvo

#endif
