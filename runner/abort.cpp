/*
 * Writes a test failure as text with its location; one function then throws, the other returns.
 */
#include "runner/abort.hpp"

#include <utility>

#include "runner/exec/failure_text.hpp"

namespace runner {

void fail(std::string message, SourceLocation location) {
  // Comes before the throw, which moves the message away.
  write_failure_text(message, format_location(location));
  throw AbortException(std::move(message));
}

void note_failure(std::string_view message, SourceLocation location) {
  write_failure_text(message, format_location(location));
}

}  // namespace runner
