// A failure that reaches a test after its result was reported.
#pragma once

#include "runner/exec/running_test.hpp"

namespace runner {

// For a thread the test spawned: writes to standard error that `test` failed
// after its result was reported, with the failure text the thread kept, and
// makes the run fail.
void report_late_failure(const TestState& test);

}  // namespace runner
