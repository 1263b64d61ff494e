// Stack traces for failure texts.
#pragma once

#include <string>

namespace runner {

enum class BacktraceStyle { Short, Full };

// The calling thread's stack, one frame per line, leaving out the innermost
// `skip` frames (the runner's own). Short leaves out frames without a symbol.
std::string capture_backtrace(BacktraceStyle style, int skip);

}  // namespace runner
