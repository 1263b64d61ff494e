/*
 * Builds the short lines of console and log text as strings, and writes the two larger pieces, the
 * results block and the summary, straight to a sink. For a block, results_of picks the matching
 * tests out of the tally with one of the kind predicates, and write_results_block prints their
 * outputs and then their names. The picked items view the output bytes held in the tally, so the
 * tally must outlive them unchanged. Nothing is remembered between calls.
 */
#include "runner/report/console_text.hpp"

#include <algorithm>
#include <cstdio>

#include "runner/base/utf8.hpp"

namespace runner {

std::string fixed_seconds(Duration duration, int decimals) {
  // snprintf never writes past the buffer, and it rounds rather than cuts: 1.236 s with 2 decimals
  // gives "1.24".
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return text;
}

std::string listing_line(const TestEntry& entry, std::string_view kind) {
  return std::string(entry.name) + ": " + std::string(kind) + "\n";
}

std::string slow_test_line(const TestEntry& entry, Duration interval) {
  // The cast to seconds drops any fraction, so 90.7 s is shown as 90.
  return "test " + std::string(entry.name) + " has been running for over " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(interval).count()) +
         " seconds\n";
}

std::string test_line_prefix(const TestEntry& entry) {
  std::string_view mode;
  // An ignored test shows no mode, whatever else it declares. Otherwise the first match wins: an
  // entry with both an expected failure and `no_run` reads "test a - should panic ... ".
  if (!entry.ignore) {
    if (!entry.expected_failure.is_none()) {
      mode = "should panic";
    } else if (entry.compile_fail) {
      mode = "compile fail";
    } else if (entry.no_run) {
      mode = "compile";
    }
  }
  std::string prefix = "test ";
  prefix += entry.name;
  if (!mode.empty()) {
    prefix += " - ";
    prefix += mode;
  }
  prefix += " ... ";
  return prefix;
}

std::string running_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
  std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
  if (shuffle_seed) line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  line += '\n';
  return line;
}

std::string listing_counts_line(const ListingCounts& counts) {
  // Only exactly one is singular: "0 tests, 1 benchmark".
  const auto plural = [](std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  return plural(counts.tests, "test") + ", " + plural(counts.benchmarks, "benchmark") + "\n";
}

bool is_success(TestResult::Kind kind) {
  return kind == TestResult::Kind::Passed;
}

// A test over its time limit is left out here, although is_failure() counts it, because
// is_over_time picks it for a block of its own.
bool is_plain_failure(TestResult::Kind kind) {
  return kind == TestResult::Kind::Failed || kind == TestResult::Kind::FailedWithMessage;
}

bool is_over_time(TestResult::Kind kind) {
  return kind == TestResult::Kind::TimeLimitExceeded;
}

std::vector<TestOutput> results_of(const RunTally& tally, bool (*holds)(TestResult::Kind)) {
  std::vector<TestOutput> items;
  for (const FinishedTest& finished : tally.finished) {
    if (!holds(finished.result.kind)) continue;
    // The reference from emplace_back is used only before the next insertion, which may move the
    // items.
    TestOutput& item = items.emplace_back(TestOutput{finished.entry, finished.output});
    if (finished.result.kind == TestResult::Kind::FailedWithMessage) {
      item.note = "note: " + finished.result.message;
    }
  }
  return items;
}

void write_results_block(OutputSink& out, std::string_view heading,
                         const std::vector<TestOutput>& items) {
  // Written twice, above the output sections and again above the names, so both parts carry the
  // same heading.
  std::string heading_line(1, '\n');
  heading_line.append(heading).append(":\n");
  out.write(heading_line);
  // Each output is written where it lies, between the small pieces around
  // it: an output of hundreds of megabytes is not copied into one text.
  // Always starts with the line feed that comes before a section.
  std::string piece(1, '\n');
  bool any_section = false;
  const auto write_text = [&out](std::string_view text) {
    if (is_valid_utf8(text)) {
      out.write(text);
    } else {
      out.write(decode_utf8_lossy(text));
    }
  };
  for (const auto& [entry, output, note] : items) {
    if (output.empty() && note.empty()) continue;
    piece.append("---- ").append(entry.name).append(" stdout ----\n");
    out.write(piece);
    // The note starts with a letter: decoding the two apart gives what
    // decoding them together would.
    write_text(output);
    if (!note.empty()) write_text(note);
    // The line feed stays pending: the next section's header is appended to it, so one write ends
    // this section and opens the next.
    piece.resize(1);  // the line feed that ends the section
    any_section = true;
  }
  // Ends the last section. With no section at all, the second heading follows the first directly.
  if (any_section) out.write(piece);
  out.write(heading_line);

  std::vector<std::string_view> names;
  for (const auto& item : items) names.push_back(item.entry.name);
  // Sorts views of the names, so no name is copied and `items` keeps its completion order.
  std::sort(names.begin(), names.end());
  std::string list;
  for (std::string_view name : names) {
    list += "    ";
    list += name;
    list += '\n';
  }
  out.write(list);
}

bool write_summary(OutputSink& out, ColorDevice* color, const RunTally& tally) {
  const bool ok = tally.failed == 0;
  out.write("\ntest result: ");
  write_colored(out, color, ok ? kGreen : kRed, ok ? "ok" : "FAILED");
  std::string rest = ". " + std::to_string(tally.passed) + " passed; " +
                     std::to_string(tally.failed) + " failed; " + std::to_string(tally.ignored) +
                     " ignored; " + std::to_string(tally.measured) + " measured; " +
                     std::to_string(tally.filtered_out) + " filtered out";
  // The time is left out altogether when the tally has none, instead of being shown as zero.
  if (tally.exec_time) rest += "; finished in " + fixed_seconds(*tally.exec_time, 2) + "s";
  rest += "\n\n";
  out.write(rest);
  return ok;
}

std::string result_log_line(const TestEntry& entry, const TestResult& result,
                            std::optional<Duration> exec_time) {
  std::string line;
  // Each case leaves a trailing space for the name that follows. A message "boom" from test a
  // after 120 ms gives "failed: boom a <0.120s>".
  switch (result.kind) {
    case TestResult::Kind::Passed:
      line = "ok ";
      break;
    case TestResult::Kind::Failed:
      line = "failed ";
      break;
    case TestResult::Kind::FailedWithMessage:
      line = "failed: " + result.message + " ";
      break;
    case TestResult::Kind::Ignored: {
      const auto reason = ignore_reason(entry, result);
      line = reason ? "ignored: " + std::string(*reason) + " " : std::string("ignored ");
      break;
    }
    case TestResult::Kind::Measured:
      line = "bench ";
      break;
    case TestResult::Kind::TimeLimitExceeded:
      line = "failed (time limit exceeded) ";
      break;
  }
  line += entry.name;
  if (exec_time) line += " <" + fixed_seconds(*exec_time, 3) + "s>";
  line += '\n';
  return line;
}

}  // namespace runner
