/*
 * Decodes the output of a finished tool run, splits it into lines and checks those and the exit
 * status. The lines are views into the decoded text, so that text has to outlive them. A check
 * that holds simply returns; one that does not hands its message and the caller's location to
 * runner::fail, so that the report points at the scenario and not at this helper.
 */
#include "tests/support/output_inspection.hpp"

#include <string.h>

#include <optional>
#include <utility>

#include "runner/abort.hpp"
#include "runner/utf8.hpp"

namespace support {

// Valid UTF-8 keeps its buffer by being moved out. Other bytes go through the lossy decoder, so
// that broken output can still be searched and printed.
std::string output_text(std::string&& bytes) {
  if (runner::is_valid_utf8(bytes)) return std::move(bytes);
  return runner::decode_utf8_lossy(bytes);
}

// A final newline adds no empty line, and a carriage return is dropped only in front of a newline:
// "a\r\n\nb\r" gives "a", "" and "b\r". Empty text gives no lines.
std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(feed + 1);
  }
  return lines;
}

namespace {

// "SIGSEGV" for 11; nothing for a number the system has no name for.
std::optional<std::string> signal_name(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  if (abbreviation == nullptr) return std::nullopt;
  return "SIG" + std::string(abbreviation);
}

}  // namespace

// Exit code 2 gives "ExitStatus(ExitStatus(2))"; death by signal 11 gives
// "ExitStatus(ExitStatus(signal: 11 (SIGSEGV)))". A signal without a name is shown by its number
// alone.
std::string format_exit_status(const ExitStatus& status) {
  if (status.code) return "ExitStatus(ExitStatus(" + std::to_string(*status.code) + "))";
  std::string signal = "signal: " + std::to_string(status.signal);
  if (const auto name = signal_name(status.signal)) signal.append(" (").append(*name).append(")");
  return "ExitStatus(ExitStatus(" + signal + "))";
}

void require_exit_success(const ToolOutput& output, std::string_view stderr_text,
                          runner::SourceLocation location) {
  if (output.status.success()) return;
  runner::fail("mav plugin-session-start exited non-zero: status=" +
                   format_exit_status(output.status) + " stderr=" + std::string(stderr_text),
               location);
}

std::string_view find_auto_pick_envelope(std::string_view stdout_text, std::string_view stderr_text,
                                         runner::SourceLocation location) {
  for (const std::string_view line : output_lines(stdout_text)) {
    // Both names have to be on the same line, and the first such line wins. What is returned
    // points into `stdout_text`.
    if (line.find(kEnvelopeKey) != std::string_view::npos &&
        line.find(kAutoPickTagName) != std::string_view::npos) {
      return line;
    }
  }
  runner::fail(
      "expected stdout to contain a hookSpecificOutput line with <qor-live-auto-pick>; "
      "got stdout:\n" +
          std::string(stdout_text) + "\nstderr:\n" + std::string(stderr_text),
      location);
}

void require_session_start_envelope(std::string_view line, runner::SourceLocation location) {
  if (line.find(kSessionStartEventPair) == std::string_view::npos) {
    runner::fail("envelope must carry SessionStart hookEventName; got: " + std::string(line),
                 location);
  }
  if (line.find(kAutoPickTag) == std::string_view::npos) {
    runner::fail("envelope must contain <qor-live-auto-pick> tag; got: " + std::string(line),
                 location);
  }
}

void require_absent(std::string_view text, std::string_view needle, std::string_view lead_in,
                    runner::SourceLocation location) {
  if (text.find(needle) == std::string_view::npos) return;
  runner::fail(std::string(lead_in).append(text), location);
}

// An exit code of any value passes, non-zero included: only a run that ended without one fails
// here.
void require_not_killed(const ToolOutput& output, std::string_view stdout_text,
                        std::string_view stderr_text, runner::SourceLocation location) {
  if (output.status.code) return;
  const int signal = output.status.signal;
  runner::fail("mav plugin-session-start was killed by signal " + std::to_string(signal) + " (" +
                   signal_name(signal).value_or("unknown") + "); got stdout:\n" +
                   std::string(stdout_text) + "\nstderr:\n" + std::string(stderr_text),
               location);
}

void require_silent(ToolOutput output, const SilenceLeadIns& lead_ins,
                    runner::SourceLocation location) {
  // `output` is taken by value so that its bytes can be moved out; its status is untouched by that
  // and is still read below.
  const std::string stdout_text = output_text(std::move(output.stdout_bytes));
  const std::string stderr_text = output_text(std::move(output.stderr_bytes));
  // The text is checked before the status, so a run that printed the tag and was then killed is
  // reported for the tag.
  require_absent(stdout_text, kAutoPickTag, lead_ins.stdout_lead_in, location);
  require_absent(stderr_text, kAutoPickWord, lead_ins.stderr_lead_in, location);
  require_not_killed(output, stdout_text, stderr_text, location);
}

}  // namespace support
