/*
 * Supplies the library's console_print, appending each text to one list shared with the tests.
 */
#include "console_capture.h"

#include "../../../src/console.h"

namespace talvo_test {
namespace {
// Built on first use, so initialization order across files cannot matter.
std::vector<std::string> &lines() {
  static std::vector<std::string> kept;
  return kept;
}
}  // namespace

const std::vector<std::string> &console() { return lines(); }
void clear_console() { lines().clear(); }

}  // namespace talvo_test

namespace talvo {
void console_print(const char *text) { talvo_test::lines().push_back(text); }
}  // namespace talvo
