// Stack traces for failure texts.
#pragma once

#include <string>

namespace runner {

enum class BacktraceStyle { Short, Full };

// The calling thread's stack, one frame per entry: its function's name and
// its source position relative to the project root. Short keeps the frames
// between the runner's innermost frames (the failed check) and its next
// ones (the call of the test body); Full keeps every frame, with its
// address. When some frames cannot be named, a note under the header says
// why.
std::string capture_backtrace(BacktraceStyle style);

}  // namespace runner
