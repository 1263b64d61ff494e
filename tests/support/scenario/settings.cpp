/*
 * Reads an environment into one settings object and hands that object to the scenarios. The
 * process's own settings are built once and then kept; a second, replaceable pointer takes
 * precedence over them while it is set. Reading is separate from keeping, so
 * read_scenario_settings can be given any environment without touching the process's settings.
 */
#include "tests/support/scenario/settings.hpp"

#include <atomic>
#include <string_view>
#include <system_error>
#include <utility>

#include "process/environment.hpp"
#include "runner/base/utf8.hpp"
#include "runner/program_path.hpp"
#include "tests/support/tool/environment_entries.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// Makes a variable that is set but empty count as unset.
std::optional<std::string_view> non_empty(std::optional<std::string_view> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> launcher(std::span<const std::string> environment) {
  const auto value = entry_value(environment, launcher_variable());
  // A value that is not valid UTF-8 is treated as if the variable were unset. An empty value is
  // passed on as it is.
  if (!value || !runner::is_valid_utf8(*value)) return std::nullopt;
  return std::string(*value);
}

FailedHomes failed_homes(std::span<const std::string> environment) {
  FailedHomes failed;
  const auto keep = entry_value(environment, "QOR_KEEP_FAILED");
  // Unset and "0" leave it off; "1", "no" and even an empty value turn it on.
  failed.keep = keep && *keep != "0";
  if (const auto value = non_empty(entry_value(environment, "TEST_UNDECLARED_OUTPUTS_DIR"))) {
    std::error_code error;
    const fs::path destination = fs::absolute(*value, error);
    // Without a working directory a relative one is tried as it is, and its
    // failure reported by the move.
    failed.destination = error ? fs::path(*value) : destination;
  }
  return failed;
}

fs::path scratch_parent(std::span<const std::string> environment) {
  // A test engine's own directory for the test comes first.
  for (const char* variable : {"TEST_TMPDIR", "TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const auto value = non_empty(entry_value(environment, variable))) return fs::path(*value);
  }
  return "/tmp";
}

const ScenarioSettings& process_settings() {
  // A static inside a function is built on first use, so the settings are ready even if another
  // file's initialiser asks for them before main.
  static const ScenarioSettings settings =
      read_scenario_settings(process::current_environment(), runner::program_path());
  return settings;
}

// Read before main: a relative outputs folder is the one beside where the
// program started, whatever directory a test moves to.
[[maybe_unused]] const bool read_before_main = (process_settings(), true);

// Null means that no override is alive. The pointer does not own what it points to.
std::atomic<const ScenarioSettings*> replacement{nullptr};

}  // namespace

ScenarioSettings read_scenario_settings(std::span<const std::string> environment,
                                        const std::optional<fs::path>& running_program) {
  return ScenarioSettings{
      .tool = locate_tool(environment, running_program),
      .launcher = launcher(environment),
      .tool_time_limit = tool_time_limit(entry_value(environment, kToolTimeoutVariable)),
      .failed_homes = failed_homes(environment),
      .scratch_parent = scratch_parent(environment),
  };
}

const ScenarioSettings& scenario_settings() {
  // A reference obtained from an override is valid only as long as that override lives.
  if (const ScenarioSettings* settings = replacement.load()) return *settings;
  return process_settings();
}

ScenarioSettingsOverride::ScenarioSettingsOverride(ScenarioSettings settings)
    : settings_(std::move(settings)) {
  // The address of the member is published, so the object has to stay where it is; its deleted
  // copy operations see to that.
  replacement.store(&settings_);
}

ScenarioSettingsOverride::~ScenarioSettingsOverride() {
  // This goes back to the process's settings, not to an earlier override, which is why two must
  // not overlap.
  replacement.store(nullptr);
}

}  // namespace support
