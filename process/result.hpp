// What one finished run of the tool leaves behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace support {

// How the tool ended: with an exit code, or killed by a signal.
struct ExitStatus {
  std::optional<std::uint32_t> code;  // set when the tool exited
  int signal = 0;                     // the terminating signal when `code` is unset

  static ExitStatus exited(std::uint32_t exit_code) { return {exit_code, 0}; }
  static ExitStatus killed_by(int signal_number) { return {std::nullopt, signal_number}; }

  bool success() const { return code == 0u; }
  bool operator==(const ExitStatus&) const = default;
};

struct ToolOutput {
  ExitStatus status;
  std::string stdout_bytes;  // complete and unaltered
  std::string stderr_bytes;  // complete and unaltered
};

}  // namespace support
