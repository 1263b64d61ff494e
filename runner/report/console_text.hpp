// Text pieces that the pretty and terse reports and the log file share.
#pragma once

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

// "test {name} has been running for over 60 seconds\n".
std::string slow_test_line(const TestEntry& entry);

// "test {name} ... " or "test {name} - {mode} ... ".
std::string test_line_prefix(const TestEntry& entry);

// "\nrunning {count} {noun}{seed}\n".
std::string running_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed);

// "{tests}, {benchmarks}\n" with the plural rule.
std::string listing_counts_line(const ListingCounts& counts);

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
