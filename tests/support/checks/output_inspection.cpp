/*
 * Converts the tool's raw output into text, searches it for fixed words, and reports a failed
 * check through runner::fail with a message quoting the output. For a silent scenario,
 * require_silent converts both streams and runs the other checks in turn. For a scenario that
 * expects an envelope, the caller finds the line first and then passes it on to be judged. The
 * checks take the texts by mutable reference because Message empties what it quotes, and a check
 * that passes leaves them as they were.
 */
#include "tests/support/checks/output_inspection.hpp"

#include <string.h>

#include <optional>
#include <utility>

#include "runner/base/utf8.hpp"
#include "runner/fail.hpp"

namespace support {

std::string output_text(std::string&& bytes) {
  if (runner::is_valid_utf8(bytes)) return std::move(bytes);
  return runner::decode_utf8_lossy(bytes);
}

// For example, "a\r\n\nb" gives "a", an empty line and "b", while "a\n" gives just "a", since
// nothing is left after the line feed.
std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    // The last piece is kept as it is, so a carriage return at its end stays.
    if (feed == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, feed);
    // At most one carriage return goes with the line feed: "a\r\r\n" leaves "a\r".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(feed + 1);
  }
  return lines;
}

namespace {

// "SIGSEGV" for 11; nothing for a number the system has no name for.
std::optional<std::string> signal_name(int signal) {
  // This glibc function returns the name without its "SIG" prefix, and null for a number it does
  // not know.
  const char* abbreviation = ::sigabbrev_np(signal);
  if (abbreviation == nullptr) return std::nullopt;
  return "SIG" + std::string(abbreviation);
}

// A failure message built in one allocation of its exact size. A quoted text
// is released as soon as it is copied, so at most one stream exists twice.
class Message {
 public:
  // The size must be the sum of all the pieces; with a smaller one the text would still be right,
  // but it would be reallocated while growing.
  explicit Message(std::size_t size) { text_.reserve(size); }
  Message& operator<<(std::string_view piece) {
    text_ += piece;
    return *this;
  }
  // A mutable std::string selects this overload and is emptied, while a const one converts to a
  // view and is only copied. Declare a string const if it is needed after being streamed.
  Message& operator<<(std::string& quoted) {
    text_ += quoted;
    // Swapping with a temporary frees the buffer, whereas clear() would keep its capacity.
    std::string().swap(quoted);
    return *this;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// "{lead_in}{stdout}\nstderr:\n{stderr}", the two texts moved in.
std::string quote_both(std::string_view lead_in, std::string& stdout_text,
                       std::string& stderr_text) {
  constexpr std::string_view kStderr = "\nstderr:\n";
  // The sizes are added up before the first piece is streamed, because streaming empties both
  // texts.
  Message message(lead_in.size() + stdout_text.size() + kStderr.size() + stderr_text.size());
  message << lead_in << stdout_text << kStderr << stderr_text;
  return message.take();
}

}  // namespace

// A status without a code is taken as death by signal. Signal 11 gives "signal: 11 (SIGSEGV)"
// within the wrapping, and a signal without a name gives its number alone.
std::string format_exit_status(const process::ExitStatus& status) {
  if (status.code) return "ExitStatus(ExitStatus(" + std::to_string(*status.code) + "))";
  std::string signal = "signal: " + std::to_string(status.signal);
  if (const auto name = signal_name(status.signal)) signal.append(" (").append(*name).append(")");
  return "ExitStatus(ExitStatus(" + signal + "))";
}

void require_exit_success(const process::Result& output, std::string& stderr_text,
                          runner::SourceLocation location) {
  if (output.status.success()) return;
  constexpr std::string_view kLeadIn = "mav plugin-session-start exited non-zero: status=";
  constexpr std::string_view kStderr = " stderr=";
  // Being const, this string goes through the copying overload of Message.
  const std::string status = format_exit_status(output.status);
  Message message(kLeadIn.size() + status.size() + kStderr.size() + stderr_text.size());
  message << kLeadIn << status << kStderr << stderr_text;
  runner::fail(message.take(), location);
}

// Both words must occur on the same line; one on each of two lines is no match. The caller must
// keep stdout_text alive and unchanged for as long as it uses the returned view.
std::string_view find_auto_pick_envelope(std::string& stdout_text, std::string& stderr_text,
                                         runner::SourceLocation location) {
  for (const std::string_view line : output_lines(stdout_text)) {
    if (line.find(kEnvelopeKey) != std::string_view::npos &&
        line.find(kAutoPickTagName) != std::string_view::npos) {
      return line;
    }
  }
  constexpr std::string_view kLeadIn =
      "expected stdout to contain a hookSpecificOutput line with <qor-live-auto-pick>; "
      "got stdout:\n";
  // No return follows, so this relies on runner::fail not returning.
  runner::fail(quote_both(kLeadIn, stdout_text, stderr_text), location);
}

void require_session_start_envelope(std::string_view line, runner::SourceLocation location) {
  // The pair is compared byte for byte, so an envelope with a space after the colon is refused.
  if (line.find(kSessionStartEventPair) == std::string_view::npos) {
    runner::fail("envelope must carry SessionStart hookEventName; got: " + std::string(line),
                 location);
  }
  // This is stricter than the search that found the line: the bare tag name was enough there, but
  // here the angle brackets are needed too.
  if (line.find(kAutoPickTag) == std::string_view::npos) {
    runner::fail("envelope must contain <qor-live-auto-pick> tag; got: " + std::string(line),
                 location);
  }
}

void require_absent(std::string& text, std::string_view needle, std::string_view lead_in,
                    runner::SourceLocation location) {
  if (text.find(needle) == std::string_view::npos) return;
  Message message(lead_in.size() + text.size());
  message << lead_in << text;
  runner::fail(message.take(), location);
}

void require_not_killed(const process::Result& output, std::string& stdout_text,
                        std::string& stderr_text, runner::SourceLocation location) {
  // An exit code of any value passes, non-zero ones included, because only a tool ended by a
  // signal lacks one.
  if (output.status.code) return;
  const int signal = output.status.signal;
  const std::string lead_in = "mav plugin-session-start was killed by signal " +
                              std::to_string(signal) + " (" +
                              signal_name(signal).value_or("unknown") + "); got stdout:\n";
  runner::fail(quote_both(lead_in, stdout_text, stderr_text), location);
}

// The streams are moved out of output, but its status stays in place for the last check. The words
// are looked for first, so a tool that printed the tag and was then killed is reported for the
// tag. On stderr the shorter word is sought, which also catches the full tag.
void require_silent(process::Result output, const SilenceLeadIns& lead_ins,
                    runner::SourceLocation location) {
  std::string stdout_text = output_text(std::move(output.out));
  std::string stderr_text = output_text(std::move(output.err));
  require_absent(stdout_text, kAutoPickTag, lead_ins.stdout_lead_in, location);
  require_absent(stderr_text, kAutoPickWord, lead_ins.stderr_lead_in, location);
  require_not_killed(output, stdout_text, stderr_text, location);
}

}  // namespace support
