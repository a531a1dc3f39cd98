// The tests' stand-in for R's console: every text the library prints is
// kept, in order, so a test can check each message and how often it came.
#ifndef TALVO_TEST_CONSOLE_CAPTURE_H
#define TALVO_TEST_CONSOLE_CAPTURE_H

#include <string>
#include <vector>

namespace talvo_test {

// What the library has printed since the last clear.
const std::vector<std::string> &console();
void clear_console();

}  // namespace talvo_test

#endif
