/*
 * Formats benchmark samples into text cells and prints rows of such cells as one aligned table. A
 * row built by medians() gets its ratio from compared() or from one of the limit functions, which
 * also set its target and verdict, and ends in print_table(). By then every figure is a string, so
 * units and rounding are settled before printing.
 */
#include "bench/table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "bench/sampling.hpp"

namespace bench {

void print_table(std::ostream& out, const std::vector<std::string>& heading,
                 const std::vector<TableRow>& rows) {
  for (const std::string& line : heading) out << line << '\n';
  out << '\n';
  using Cells = std::array<std::string, 7>;
  std::vector<Cells> cells{{"#", "comparison", "ours", "reference", "ratio", "target", "holds"}};
  for (const TableRow& row : rows) {
    // An empty holds must be tested before it is dereferenced; it prints "-", so a row given for
    // information can't be read as a pass or a failure.
    const std::string verdict = !row.holds ? "-" : *row.holds ? "yes" : "NO";
    cells.push_back({row.row, row.what, row.ours, row.reference, row.ratio,
                     row.target.empty() ? "-" : row.target, verdict});
  }
  std::array<std::size_t, 7> widths{};
  for (const Cells& line : cells) {
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const Cells& line : cells) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      std::string cell = line[i];
      // The last column stays unpadded, so no blanks are added after the verdict.
      if (i + 1 < line.size()) cell.resize(widths[i], ' ');
      text += cell;
      if (i + 1 < line.size()) text += "  ";
    }
    out << text << '\n';
  }
  out.flush();
}

std::string format_number(double value, int significant) {
  // log10 of zero is minus infinity, which can't be converted to int, so zero, infinities and NaN
  // leave here; zero comes out as "0.000000".
  if (value == 0 || !std::isfinite(value)) return std::to_string(value);
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // For 12.34 the magnitude is 1, which leaves one decimal: "12.3". For 1234 the difference is -1,
  // raised to 0, so all four integer digits stay.
  const int decimals = std::max(0, significant - 1 - magnitude);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string format_seconds(double seconds) {
  if (seconds >= 1) return format_number(seconds) + " s";
  if (seconds >= 1e-3) return format_number(seconds * 1e3) + " ms";
  if (seconds >= 1e-6) return format_number(seconds * 1e6) + " us";
  return format_number(seconds * 1e9) + " ns";
}

std::string format_throughput(double bytes_per_second) {
  return format_number(bytes_per_second / (1024.0 * 1024.0)) + " MiB/s";
}

std::string format_mib(double bytes) {
  return format_number(bytes / (1024.0 * 1024.0)) + " MiB";
}

TableRow medians(std::string row, std::string what, const std::vector<double>& ours,
                 const std::vector<double>& reference, Format format) {
  return {.row = std::move(row),
          .what = std::move(what),
          .ours = format(median(ours)),
          .reference = format(median(reference))};
}

TableRow compared(std::string row, std::string what, const std::vector<double>& ours,
                  const std::vector<double>& reference, Format format) {
  TableRow compared = medians(std::move(row), std::move(what), ours, reference, format);
  compared.ratio = format_number(median_ratio(ours, reference));
  return compared;
}

TableRow with_upper_limit(TableRow row, double ratio, double limit) {
  row.ratio = format_number(ratio);
  row.target = "<= " + format_number(limit);
  // Judged on the unrounded ratio: 2.004 against 2.0 prints 2.00 beside "<= 2.00" and still fails.
  // A NaN ratio fails too.
  row.holds = ratio <= limit;
  return row;
}

TableRow with_lower_limit(TableRow row, double ratio, double limit) {
  row.ratio = format_number(ratio);
  row.target = ">= " + format_number(limit);
  row.holds = ratio >= limit;
  return row;
}

}  // namespace bench
