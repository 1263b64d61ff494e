// The tool command a scenario runs: `mav plugin-session-start` for the
// scenario's home, run as the scenario settings say (the tool and its
// launcher, the time limit, the replay script left in a kept home).
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "process/result.hpp"
#include "runner/source_location.hpp"
#include "tests/support/scenario/settings.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace support {

class ScenarioCommand {
 public:
  // The base command for the scratch home `home`, from the settings of this
  // process's scenarios. Fails the test at `location` when they name no tool.
  static ScenarioCommand for_home(
      const std::filesystem::path& home,
      runner::SourceLocation location = runner::SourceLocation::current());

  // The same from `settings`.
  static ScenarioCommand for_settings(
      const ScenarioSettings& settings, const std::filesystem::path& home,
      runner::SourceLocation location = runner::SourceLocation::current());

  // As ToolCommand's.
  ScenarioCommand& set_env(std::string_view name, std::string_view value);
  ScenarioCommand& set_stdin(std::string_view payload);

  // ToolCommand::run with the settings' time limit and failed homes.
  process::Result run() const { return command_.run(run_settings_); }

  const ToolCommand& command() const { return command_; }
  const RunSettings& run_settings() const { return run_settings_; }

 private:
  ScenarioCommand(ToolCommand command, RunSettings run_settings)
      : command_(std::move(command)), run_settings_(std::move(run_settings)) {}

  ToolCommand command_;
  RunSettings run_settings_;
};

}  // namespace support
