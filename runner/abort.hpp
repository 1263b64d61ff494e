// How a test body fails: it aborts with a message.
//
// `fail` writes the failure text (thread, id, location, message) into the
// test's capture buffer, or to standard error when nothing captures, and then
// throws AbortException. Scope guards release the body's resources while the
// exception travels to the runner, which records the test as failed.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include "runner/source_location.hpp"

namespace runner {

// Thrown by `fail`. Its failure text has already been written.
class AbortException : public std::exception {
 public:
  explicit AbortException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const& { return message_; }
  // Moves the message out: it may quote hundreds of megabytes of output.
  std::string message() && { return std::move(message_); }

 private:
  std::string message_;
};

// Aborts the calling test body with `message`, which the exception takes
// over without a copy.
[[noreturn]] void fail(std::string message, SourceLocation location = SourceLocation::current());

// Aborts with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message,
                  SourceLocation location = SourceLocation::current()) {
  if (!condition) fail(std::string(message), location);
}

// Records a failure of the calling test without throwing: for a destructor
// that fails while an abort is already on its way to the runner.
void note_failure(std::string_view message, SourceLocation location = SourceLocation::current());

}  // namespace runner
