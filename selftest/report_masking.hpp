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

}  // namespace selftest
