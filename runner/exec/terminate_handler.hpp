// The last word of an abort that cannot be contained to its test.
#pragma once

namespace runner {

// Installs a std::terminate handler that first copies the calling thread's
// captured output to standard output, so it is not lost, then writes the
// failure text to standard error, runs the stop handlers and aborts the
// process.
void install_terminate_handler();

}  // namespace runner
