// Reading a pretty report's failures block.
#pragma once

#include <optional>
#include <string>

namespace selftest {

// The captured output of `name`'s section in the failures block of a pretty
// report, when it has one.
inline std::optional<std::string> captured_output(const std::string& report,
                                                  const std::string& name) {
  const std::string header = "---- " + name + " stdout ----\n";
  const std::size_t start = report.find(header);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t body = start + header.size();
  // Each section ends with one line feed of its own before the next section
  // or before the repeated heading.
  const std::size_t end =
      std::min(report.find("\n---- ", body), report.find("\n\nfailures:\n", body));
  return report.substr(body, end - body);
}

}  // namespace selftest
