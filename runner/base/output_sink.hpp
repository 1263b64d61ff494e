// Where report text goes: standard output, or a buffer in tests.
#pragma once

#include <string>
#include <string_view>

namespace runner {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes` at once, or throws std::system_error.
  virtual void write(std::string_view bytes) = 0;
};

// Writes to a file descriptor with write(2): every call is flushed when it
// returns (write_all: EINTR and short writes retried).
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

// Collects everything written, for tests of the writers.
class StringSink final : public OutputSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace runner
