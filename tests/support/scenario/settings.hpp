// The scenarios' settings, all read in one place from one environment: which
// tool runs and through what, how long a run may take, what becomes of a
// failed scenario's home and where scratch homes are made.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "tests/support/home/kept_home.hpp"
#include "tests/support/tool/tool_time_limit.hpp"

namespace support {

struct ScenarioSettings {
  // QOR_BIN_EXE_mav, else mav beside the program (locate_tool), or the
  // message saying why there is no tool.
  std::variant<std::filesystem::path, std::string> tool;
  // QOR_LAUNCHER_{OS}_{ARCH} (launcher_variable) when set and valid UTF-8: a
  // blank-separated command line that runs the tool.
  std::optional<std::string> launcher;
  // QOR_TOOL_TIMEOUT: whole seconds, 60 when unset, 0 for none; or the
  // message refusing its value.
  ToolTimeLimit tool_time_limit;
  // `keep`: QOR_KEEP_FAILED, on when set to anything but "0", as the
  // runner's own switches are. `destination`: TEST_UNDECLARED_OUTPUTS_DIR
  // when set and not empty, joined onto the working directory of the read
  // when relative.
  FailedHomes failed_homes;
  // TEST_TMPDIR, then TMPDIR, TMP, TEMP and TEMPDIR: the first set and not
  // empty, else /tmp. Its existence is not checked: creating a home in it
  // reports a missing one with the path tried.
  std::filesystem::path scratch_parent;
};

// The settings that `environment` ("NAME=value" entries; the first of a name
// counts, as for getenv) gives a program at `running_program`.
ScenarioSettings read_scenario_settings(
    std::span<const std::string> environment,
    const std::optional<std::filesystem::path>& running_program);

// The settings of this process's scenarios: read from its environment once,
// before main, so that a test that changes the environment or the working
// directory changes none of them.
const ScenarioSettings& scenario_settings();

// While one lives, scenario_settings() gives `settings` instead: for a test
// that runs scenario bodies in its own process with settings of its own. One
// at a time, made and ended while no scenario runs.
class ScenarioSettingsOverride {
 public:
  explicit ScenarioSettingsOverride(ScenarioSettings settings);
  ~ScenarioSettingsOverride();
  ScenarioSettingsOverride(const ScenarioSettingsOverride&) = delete;
  ScenarioSettingsOverride& operator=(const ScenarioSettingsOverride&) = delete;

 private:
  const ScenarioSettings settings_;
};

}  // namespace support
