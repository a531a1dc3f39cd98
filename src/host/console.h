// The one service the library takes from its host: a line of console text.
// Inside R it is Rprintf (console.cpp); the C++ tests link a capturing
// replacement instead, so the numerical code never names R.
#ifndef TALVO_HOST_CONSOLE_H
#define TALVO_HOST_CONSOLE_H

namespace talvo {

// Prints a zero-terminated fixed text as it is, without adding a newline.
void console_print(const char *text);

}  // namespace talvo

#endif
