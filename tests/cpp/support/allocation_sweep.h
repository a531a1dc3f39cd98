// The sweep over every allocation of a computation, failed in turn, that
// the analyses' tests share.
#ifndef TALVO_TEST_ALLOCATION_SWEEP_H
#define TALVO_TEST_ALLOCATION_SWEEP_H

#include <functional>
#include <string>
#include <vector>

namespace talvo_test {

// Runs run() once to count its allocations (it must succeed), then once
// for every one of them with that one failed: each such run must report
// the failure (return false), print one console message, give back every
// block it obtained and leave NaN in every value of outputs. what names
// the computation in the failures' messages.
void expect_every_allocation_fails_cleanly(
    const std::function<bool()> &run,
    const std::vector<const std::vector<double> *> &outputs,
    const std::string &what);

}  // namespace talvo_test

#endif
