// Text pieces that the pretty and terse reports and the log file share.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "runner/base/options.hpp"
#include "runner/base/output_sink.hpp"
#include "runner/report/writer.hpp"
#include "runner/terminal/color.hpp"

namespace runner {

// `duration` in seconds with exactly `decimals` decimals, for the console.
std::string fixed_seconds(Duration duration, int decimals);

// "{name}: {kind}\n", a line of a console listing.
std::string listing_line(const TestEntry& entry, std::string_view kind);

// "test {name} has been running for over {interval} seconds\n", the
// interval in whole seconds.
std::string slow_test_line(const TestEntry& entry, Duration interval);

// "test {name} ... " or "test {name} - {mode} ... ".
std::string test_line_prefix(const TestEntry& entry);

// "\nrunning {count} {noun}{seed}\n".
std::string running_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed);

// "{tests}, {benchmarks}\n" with the plural rule.
std::string listing_counts_line(const ListingCounts& counts);

// One test of a results block: the bytes it wrote, viewed in the run's
// record, and for a failure with a message, "note: {message}" after them.
struct TestOutput {
  TestEntry entry;
  std::string_view output;
  std::string note{};
};

// The kinds of result each block of the console holds.
bool is_success(TestResult::Kind kind);
bool is_plain_failure(TestResult::Kind kind);  // failed, with or without a message
bool is_over_time(TestResult::Kind kind);

// The results of the record whose kind `holds` picks, in completion order.
std::vector<TestOutput> results_of(const RunTally& tally, bool (*holds)(TestResult::Kind));

// The block of one heading: the sections of non-empty outputs, then the
// names sorted by bytes.
void write_results_block(OutputSink& out, std::string_view heading,
                         const std::vector<TestOutput>& items);

// "\ntest result: ok. ... finished in {secs}s\n\n"; returns whether
// `failed` is 0.
bool write_summary(OutputSink& out, ColorDevice* color, const RunTally& tally);

// The log file's line for a result, with its line feed.
std::string result_log_line(const TestEntry& entry, const TestResult& result,
                            std::optional<Duration> exec_time);

}  // namespace runner
