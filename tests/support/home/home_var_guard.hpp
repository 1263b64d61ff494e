// Points QOR_HOME of the test process at the scratch home for one scenario
// and puts the variable back into its earlier state afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runner/source_location.hpp"

namespace support {

class HomeVarGuard {
 public:
  static constexpr const char* kVariable = "QOR_HOME";

  // Remembers QOR_HOME (absent when unset or not valid UTF-8), then sets it
  // to `home`. A failure to set fails the test at `location`.
  [[nodiscard]] static HomeVarGuard install(
      const std::filesystem::path& home,
      runner::SourceLocation location = runner::SourceLocation::current());

  HomeVarGuard(const HomeVarGuard&) = delete;
  HomeVarGuard& operator=(const HomeVarGuard&) = delete;

  // Restores `previous`, or removes QOR_HOME when it is absent. A failure
  // fails the test; while another failure is already unwinding, it is
  // recorded instead, since a second exception would end the process.
  ~HomeVarGuard() noexcept(false);

  const std::optional<std::string>& previous() const { return previous_; }

 private:
  HomeVarGuard(std::optional<std::string> previous, runner::SourceLocation location);

  std::optional<std::string> previous_;
  runner::SourceLocation location_;
  int exceptions_at_install_;
};

// Set or remove a variable of the test process. Each returns the failure
// message, or nothing on success.
std::optional<std::string> set_env_var(std::string_view key, std::string_view value);
std::optional<std::string> remove_env_var(std::string_view key);

}  // namespace support
