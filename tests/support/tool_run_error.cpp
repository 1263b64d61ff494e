/*
 * Builds the error descriptions for a run stopped at its time limit, which quote both output
 * streams, and for a stream too large for memory, which give just a byte count.
 */
#include "tests/support/tool_run_error.hpp"

#include <utility>

#include "tests/support/output_inspection.hpp"

namespace support {

ToolRunError stopped_at_time_limit(std::chrono::seconds limit, ToolOutput&& output) {
  const std::string stdout_text = output_text(std::move(output.stdout_bytes));
  const std::string stderr_text = output_text(std::move(output.stderr_bytes));
  std::string description = "it did not finish within " + std::to_string(limit.count()) +
                            " s and was stopped (QOR_TOOL_TIMEOUT sets the limit, 0 for none)";
  description.append("\nstdout:\n").append(stdout_text).append("\nstderr:\n").append(stderr_text);
  return ToolRunError(std::move(description));
}

// With "standard error" and 10, the text begins "its standard error did not fit in memory: 10
// bytes were kept".
ToolRunError output_overflow(std::string_view stream, std::size_t kept) {
  return ToolRunError("its " + std::string(stream) + " did not fit in memory: " +
                      std::to_string(kept) + " bytes were kept, the rest was thrown away");
}

}  // namespace support
