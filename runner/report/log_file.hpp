// The optional log file: one line per listed entry or result.
#pragma once

#include <string>
#include <string_view>

namespace runner {

class LogFile {
 public:
  // Creates the file, emptying an existing one; throws std::system_error.
  explicit LogFile(const std::string& path);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Throws std::system_error.
  void write(std::string_view line);

 private:
  int fd_;
};

}  // namespace runner
