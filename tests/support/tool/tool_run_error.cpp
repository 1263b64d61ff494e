#include "tests/support/tool/tool_run_error.hpp"

#include <string.h>

#include <utility>

#include "tests/support/checks/output_inspection.hpp"

namespace support {
namespace {

// "{lead_in}\nstdout:\n{stdout}\nstderr:\n{stderr}", each stream decoded and
// quoted in full.
ToolRunError with_output(std::string_view lead_in, process::Result&& output) {
  std::string stdout_text = output_text(std::move(output.out));
  const std::string stderr_text = output_text(std::move(output.err));
  constexpr std::string_view kStdout = "\nstdout:\n";
  constexpr std::string_view kStderr = "\nstderr:\n";
  // The exact size, with room for kFailedToRunLeadIn in front: a
  // description that grew would be copied whole. Stdout is released once
  // copied, so the output never exists twice in full.
  std::string description;
  description.reserve(kFailedToRunLeadIn.size() + lead_in.size() + kStdout.size() +
                      stdout_text.size() + kStderr.size() + stderr_text.size());
  description.append(lead_in).append(kStdout).append(stdout_text);
  std::string().swap(stdout_text);
  description.append(kStderr).append(stderr_text);
  return ToolRunError(std::move(description));
}

}  // namespace

ToolRunError stopped_at_time_limit(std::chrono::seconds limit, process::Result&& output) {
  return with_output("it did not finish within " + std::to_string(limit.count()) +
                         " s and was stopped (QOR_TOOL_TIMEOUT sets the limit, 0 for none)",
                     std::move(output));
}

ToolRunError stopped_by_signal(int signal, process::Result&& output) {
  std::string lead_in = "it was stopped by signal " + std::to_string(signal);
  if (const char* name = ::sigabbrev_np(signal)) lead_in.append(" (SIG").append(name).append(")");
  return with_output(lead_in + " and killed", std::move(output));
}

ToolRunError output_overflow(std::string_view stream, std::size_t bytes_read) {
  return ToolRunError("its " + std::string(stream) + " did not fit in memory: " +
                      std::to_string(bytes_read) + " bytes were read and are not shown");
}

}  // namespace support
