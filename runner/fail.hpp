// How a test body fails: it stops with a message, or records a failure and
// goes on.
//
// `fail` writes the failure text (thread, id, location, message) into the
// test's capture buffer, or to standard error when nothing captures, and then
// throws FailureException. Scope guards release the body's resources while the
// exception travels to the runner, which records the test as failed.
// `record_failure` writes the same text and returns; the test fails when its
// body ends.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include "runner/source_location.hpp"

namespace runner {

// Thrown by `fail`. Its failure text has already been written.
class FailureException : public std::exception {
 public:
  explicit FailureException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const& { return message_; }
  // Moves the message out: it may quote hundreds of megabytes of output.
  std::string message() && { return std::move(message_); }

 private:
  std::string message_;
};

// Fails the calling test body with `message` and ends it; the exception
// takes the message over without a copy.
[[noreturn]] void fail(std::string message, SourceLocation location = SourceLocation::current());

// Fails with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message,
                  SourceLocation location = SourceLocation::current()) {
  if (!condition) fail(std::string(message), location);
}

// Writes the failure text of `message` and records the failure against the
// test the calling thread works for (its own, or the one that spawned it),
// then returns: the body goes on, and the test fails when it ends. For a test
// expected to fail, the first recorded failure counts as the body's failure
// with its message. After the test's result was reported (a thread it
// spawned), and outside any test, the text goes to standard error and the
// run fails.
void record_failure(std::string message, SourceLocation location = SourceLocation::current());

// Records a failure with `message` unless `condition` holds, and goes on.
inline void expect(bool condition, std::string_view message,
                   SourceLocation location = SourceLocation::current()) {
  if (!condition) record_failure(std::string(message), location);
}

}  // namespace runner
