/*
 * Builds the texts that failed checks report and runs the two substring checks. Each failure text
 * opens with the same heading, and a comparison adds the line where two strings part when both
 * operands carry text. The substring checks share one search that yields a text only on failure:
 * check_contains hands it to fail, which throws, while expect_contains records it and lets the
 * caller go on.
 */
#include "runner/checks.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <exception>

#include "runner/base/exception_text.hpp"
#include "runner/base/utf8.hpp"
#include "runner/skip.hpp"

namespace runner {
namespace detail {
namespace {

// A longer line of a string difference shows a window of this many bytes,
// starting this many before the difference.
constexpr std::size_t kMaxLineBytes = 256;
constexpr std::size_t kLineContext = 64;

std::string heading(std::string_view check, std::string_view message) {
  std::string text(check);
  text += " failed";
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  return text;
}

// The line of `text` that starts at `start`, with its line feed.
std::string_view line_from(std::string_view text, std::size_t start) {
  // `start` may equal the size of `text`, which gives an empty line; without a further feed the
  // line runs to the end.
  const std::size_t feed = text.find('\n', start);
  return text.substr(start, feed == std::string_view::npos ? feed : feed - start + 1);
}

// The bytes [from, to) of `line`, "..." marking the ends cut off.
std::string line_window(std::string_view line, std::size_t from, std::size_t to) {
  // The window is sized for the longer of two lines, so its end is first brought back to this
  // line's size and then to a character boundary.
  to = character_cut(line, std::min(to, line.size()));
  std::string shown = from > 0 ? "..." : "";
  print_value(shown, line.substr(from, to - from));
  if (to < line.size()) shown += "...";
  return shown;
}

// Where two differing strings part, and that line of each.
std::string difference(std::string_view left, std::string_view right) {
  // For "a\nbc" and "a\nbd" the offset is 3, the line number 2, the line start 2 and the column 1.
  // When one string is a prefix of the other, the offset is the shorter one's size.
  const std::size_t offset =
      static_cast<std::size_t>(std::ranges::mismatch(left, right).in1 - left.begin());
  const std::string_view before = left.substr(0, offset);
  const std::size_t line_number = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const std::string_view left_line = line_from(left, line_start);
  const std::string_view right_line = line_from(right, line_start);

  // Both lines share the bytes before the difference, so one window start
  // fits both.
  const std::size_t column = offset - line_start;
  std::size_t from = 0;
  std::size_t to = std::max(left_line.size(), right_line.size());
  if (to > kMaxLineBytes) {
    // With single-byte characters, a difference at column 300 of a 1000-byte line gives the window
    // [236, 492). Both lines are at least `column` bytes long, so `from` lies within each of them.
    from = character_cut(left_line, column > kLineContext ? column - kLineContext : 0);
    to = from + kMaxLineBytes;
  }

  std::string text = "\nfirst difference at byte " + std::to_string(offset) + " (line " +
                     std::to_string(line_number) + "):";
  text += "\n  left line: " + line_window(left_line, from, to);
  text += "\n right line: " + line_window(right_line, from, to);
  return text;
}

}  // namespace

// Must be called from inside a handler: the bare `throw` raises the exception being handled again
// to sort it by type, and with none it would terminate the process.
std::string unprintable_value_text() {
  std::string reason;
  try {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;  // the thread's end: must go on unwinding
  } catch (const FailureException&) {
    // A check that fails or skips inside a printer must still reach the test; the catch-all below
    // would turn it into mere text.
    throw;
  } catch (const SkipException&) {
    throw;
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "a non-standard exception of type `" + current_exception_type_name() + "`";
  }
  return "(the value could not be printed: " + reason + ")";
}

std::string comparison_failure_text(std::string_view check, std::string_view message,
                                    const Operand& left, const Operand& right) {
  std::string text = heading(check, message);
  text += "\n  left: " + left.printed;
  text += "\n right: " + right.printed;
  // Equal texts have no first difference to point at, so they get only the two printed values.
  if (left.text && right.text && *left.text != *right.text) {
    text += difference(*left.text, *right.text);
  }
  return text;
}

std::string contains_failure_text(std::string_view check, std::string_view message,
                                  std::string_view text, std::string_view part) {
  std::string failure = heading(check, message);
  failure += "\n  text: " + value_text(text);
  failure += "\n  part: " + value_text(part);
  return failure;
}

std::optional<std::string> contains_failure(std::string_view check, std::string_view text,
                                            std::string_view part, std::string_view message) {
  // An empty `part` is found in every text, so it never fails.
  if (text.find(part) != std::string_view::npos) return std::nullopt;
  return contains_failure_text(check, message, text, part);
}

}  // namespace detail

void check_contains(std::string_view text, std::string_view part, std::string_view message,
                    SourceLocation location) {
  if (auto failure = detail::contains_failure("check_contains", text, part, message)) {
    fail(std::move(*failure), location);
  }
}

void expect_contains(std::string_view text, std::string_view part, std::string_view message,
                     SourceLocation location) {
  if (auto failure = detail::contains_failure("expect_contains", text, part, message)) {
    record_failure(std::move(*failure), location);
  }
}

}  // namespace runner
