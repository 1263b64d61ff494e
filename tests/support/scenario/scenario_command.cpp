/*
 * Builds the tool command for a scenario out of the scenario settings, and forwards the changes a
 * scenario makes to the command underneath.
 */
#include "tests/support/scenario/scenario_command.hpp"

#include <string>
#include <variant>

#include "runner/fail.hpp"

namespace support {

ScenarioCommand ScenarioCommand::for_home(const std::filesystem::path& home,
                                          runner::SourceLocation location) {
  // The settings are looked up at each call, so an override that is alive at that moment applies.
  return for_settings(scenario_settings(), home, location);
}

ScenarioCommand ScenarioCommand::for_settings(const ScenarioSettings& settings,
                                              const std::filesystem::path& home,
                                              runner::SourceLocation location) {
  // `tool` holds either a path or the reason there is none; the reason becomes the test's failure
  // message, and past this check the std::get below cannot throw.
  if (const auto* message = std::get_if<std::string>(&settings.tool)) {
    runner::fail(*message, location);
  }
  return ScenarioCommand(
      ToolCommand::for_tool(std::get<std::filesystem::path>(settings.tool), home,
                            settings.launcher),
      RunSettings{.time_limit = settings.tool_time_limit, .failed_homes = settings.failed_homes});
}

ScenarioCommand& ScenarioCommand::set_env(std::string_view name, std::string_view value) {
  command_.set_env(name, value);
  // Returning the object itself lets calls be chained.
  return *this;
}

ScenarioCommand& ScenarioCommand::set_stdin(std::string_view payload) {
  command_.set_stdin(payload);
  return *this;
}

}  // namespace support
