// Masks the fields of a report that vary from run to run: thread ids,
// durations and source locations.
#pragma once

#include <regex>
#include <string>

namespace selftest {

inline std::string mask_volatile(std::string text) {
  static const std::regex location(R"(panicked at [^\n]*?:\d+:\d+:)");
  static const std::regex thread_header(R"(thread '([^']*)' \(\d+\))");
  static const std::regex finished(R"(finished in \d+\.\d\ds)");
  static const std::regex test_time(R"( <\d+\.\d\d\ds>)");
  text = std::regex_replace(text, thread_header, "thread '$1' ({tid})");
  text = std::regex_replace(text, location, "panicked at {location}:");
  text = std::regex_replace(text, finished, "finished in {secs}s");
  text = std::regex_replace(text, test_time, " <{time}s>");
  return text;
}

// mask_volatile, and the durations of the JSON and JUnit reports too.
inline std::string mask_report_times(const std::string& report) {
  static const std::regex exec_time(R"("exec_time": [0-9.]+)");
  static const std::regex time(R"( time="[0-9.]+")");
  std::string text = mask_volatile(report);
  text = std::regex_replace(text, exec_time, "\"exec_time\": {secs}");
  return std::regex_replace(text, time, " time=\"{secs}\"");
}

}  // namespace selftest
