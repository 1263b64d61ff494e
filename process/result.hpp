// What one finished run of a program leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace process {

// How a program ended: with an exit code, or killed by a signal.
struct ExitStatus {
  std::optional<std::uint32_t> code{};  // set when the program exited
  int signal = 0;                       // the terminating signal when `code` is unset

  static ExitStatus exited(std::uint32_t exit_code) { return {exit_code, 0}; }
  static ExitStatus killed_by(int signal_number) { return {std::nullopt, signal_number}; }

  bool success() const { return code == 0u; }
  bool operator==(const ExitStatus&) const = default;
};

struct Result {
  ExitStatus status{};
  std::string out{};  // standard output, complete and unaltered
  std::string err{};  // standard error, complete and unaltered
  bool stopped_at_time_limit = false;
  // The signal that stopped the child (SIGSTOP, say), after which it was
  // killed; none when it was never stopped.
  std::optional<int> stop_signal{};
  // Set for a stream whose bytes were not kept, because they stopped fitting
  // in memory or the launch did not ask for them: how many bytes were read of
  // it in all. Its bytes above are then empty.
  std::optional<std::size_t> out_bytes_not_shown{};
  std::optional<std::size_t> err_bytes_not_shown{};
};

}  // namespace process
