// The optional log file: one line per listed entry or result.
#pragma once

#include <string>
#include <string_view>

#include "runner/base/file.hpp"

namespace runner {

class LogFile {
 public:
  // Creates the file, emptying an existing one; throws std::system_error.
  explicit LogFile(const std::string& path);

  // Throws std::system_error.
  void write(std::string_view line);

 private:
  UniqueFd fd_;
};

}  // namespace runner
