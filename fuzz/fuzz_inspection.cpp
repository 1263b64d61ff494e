// The inspection of a tool's output: decoding, lines and the envelope search.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "runner/exec/print_capture.hpp"
#include "runner/fail.hpp"
#include "tests/support/checks/output_inspection.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Failed checks write their failure text; keep it off the terminal.
  runner::set_current_capture(std::make_shared<runner::CaptureBuffer>());

  const std::string text =
      support::output_text(std::string(reinterpret_cast<const char*>(data), size));
  const auto lines = support::output_lines(text);
  std::size_t expected_lines = 0;
  for (const char c : text) expected_lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++expected_lines;
  if (lines.size() != expected_lines) std::abort();
  for (const auto line : lines) {
    if (line.find('\n') != std::string_view::npos) std::abort();
    if (!line.empty() && line.back() == '\r' &&
        line.data() + line.size() < text.data() + text.size() && line.data()[line.size()] == '\n') {
      std::abort();  // a CR before the LF belongs to the terminator
    }
  }

  try {
    // The checks empty the texts they quote when they fail: give them copies.
    std::string stdout_text = text;
    std::string stderr_text = "stderr";
    const auto envelope = support::find_auto_pick_envelope(stdout_text, stderr_text);
    if (envelope.find(support::kEnvelopeKey) == std::string_view::npos ||
        envelope.find(support::kAutoPickTagName) == std::string_view::npos) {
      std::abort();
    }
    support::require_session_start_envelope(envelope);
  } catch (const runner::FailureException&) {
  }
  try {
    std::string quoted = text;
    support::require_absent(quoted, support::kAutoPickWord, "lead-in: ");
  } catch (const runner::FailureException& error) {
    if (text.find(support::kAutoPickWord) == std::string::npos) std::abort();
    if (error.message() != "lead-in: " + text) std::abort();
  }
  runner::set_current_capture(nullptr);
  return 0;
}
