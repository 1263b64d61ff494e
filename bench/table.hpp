// The one table `make bench` prints, and the figures in it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct TableRow {
  std::string row{};            // the benchmark row's number, e.g. "1"
  std::string what{};           // what is compared, and how the ratio is taken
  std::string ours{};           // median of our side
  std::string reference{};      // median of the floor or the other side
  std::string ratio{};          // median of the ratios, round by round
  std::string target{};         // e.g. "<= 1.25"; empty for figures given for information
  std::optional<bool> holds{};  // empty: given for information
};

void print_table(std::ostream& out, const std::vector<std::string>& heading,
                 const std::vector<TableRow>& rows);

// "12.3 ms", "45.6 us", "789 ns": three significant digits.
std::string format_seconds(double seconds);
std::string format_number(double value, int significant = 3);
// "512 MiB/s"
std::string format_throughput(double bytes_per_second);
std::string format_mib(double bytes);

// How a median is written in its cell.
using Format = std::string (*)(double);

// Our side against the reference side, by the medians of their samples; the
// ratio is the caller's, as most rows hold a ratio to a limit.
TableRow medians(std::string row, std::string what, const std::vector<double>& ours,
                 const std::vector<double>& reference, Format format = format_seconds);

// The same with the median of ours / reference, taken round by round, as the
// ratio: a figure given for information.
TableRow compared(std::string row, std::string what, const std::vector<double>& ours,
                  const std::vector<double>& reference, Format format = format_seconds);

// A ratio that must stay at or below `limit` (or at or above it).
TableRow with_upper_limit(TableRow row, double ratio, double limit);
TableRow with_lower_limit(TableRow row, double ratio, double limit);

}  // namespace bench
