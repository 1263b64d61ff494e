/*
 * Replaces the default reaction to std::terminate with a last report and clean-up before the
 * abort.
 */
#include "runner/exec/terminate_handler.hpp"
#include "runner/exec/failure_text.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "runner/base/exception_text.hpp"
#include "runner/base/file.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/stop_handlers.hpp"

namespace runner {
namespace {

[[noreturn]] void on_terminate() {
  if (auto capture = current_capture()) {
    // Detached first, so that the failure text below goes to standard error and not into this
    // buffer.
    set_current_capture(nullptr);
    // A std::system_error from the write is dropped, since the failure text and the stop handlers
    // must still follow.
    try {
      write_all(STDOUT_FILENO, capture->take());
    } catch (const std::system_error&) {
    }
  }
  std::string message = "terminate called without an active exception";
  if (auto error = std::current_exception()) {
    message = "terminate called after throwing " + describe_exception(error);
  }
  write_failure_text(message, "<unknown>");
  run_stop_handlers();
  std::abort();
}

}  // namespace

void install_terminate_handler() {
  std::set_terminate(on_terminate);
}

}  // namespace runner
