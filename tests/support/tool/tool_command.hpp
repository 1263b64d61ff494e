// The one command all scenarios run, `mav plugin-session-start`, with a
// controlled environment and a payload on standard input.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "process/result.hpp"
#include "tests/support/home/kept_home.hpp"
#include "tests/support/tool/tool_time_limit.hpp"

namespace support {

// The build announces the executables it built for the tests through
// variables named by this prefix and the executable's name.
inline constexpr std::string_view kBuiltExecutablePrefix = "QOR_BIN_EXE_";
inline constexpr std::string_view kToolName = "mav";
inline constexpr std::string_view kToolSubcommand = "plugin-session-start";

// The variable naming a launcher for the platform the program was built for
// (QOR_LAUNCHER_{OS}_{ARCH}, fixed by the build).
std::string_view launcher_variable();

// Finds the tool: the announcing variable's value when it is set; otherwise
// "mav" beside `running_program` (beside its parent directory when that is
// named "deps"), if anything is there. Returns the path, or the message to
// fail the test with. `environment` holds "NAME=value" entries in order.
std::variant<std::filesystem::path, std::string> locate_tool(
    std::span<const std::string> environment,
    const std::optional<std::filesystem::path>& running_program);

// What a run takes besides the command: its time limit (or the message
// refusing the setting), and what becomes of a failed home, which decides
// whether the run leaves a replay script in the home and how the script
// names it.
struct RunSettings {
  ToolTimeLimit time_limit = kDefaultToolTimeout;
  FailedHomes failed_homes;
};

class ToolCommand {
 public:
  // One recorded change of the tool's environment: set to `value`, or
  // remove when it has none.
  struct VariableChange {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const VariableChange&) const = default;
  };

  // The base command for the tool at `tool`, run through `launcher` (a
  // blank-separated command line) when one is given.
  static ToolCommand for_tool(const std::filesystem::path& tool, const std::filesystem::path& home,
                              const std::optional<std::string>& launcher);

  // Replaces any earlier change of `name`, a removal included.
  ToolCommand& set_env(std::string_view name, std::string_view value);
  // Keeps its own copy; replaces any earlier payload.
  ToolCommand& set_stdin(std::string_view payload);

  // Runs the command to its end with the test process's current environment
  // plus the changes, within the settings' time limit; when failed homes are
  // kept, leaves the replay script in the home (ReplayOnExit). Throws
  // std::system_error when the tool cannot be started or waited for, and
  // ToolRunError when it was stopped at the limit, its output did not fit in
  // memory or the limit is malformed.
  process::Result run(const RunSettings& settings = {}) const;

  // `base` ("NAME=value" entries) with every changed name dropped and the
  // set variables appended in the order of their changes.
  std::vector<std::string> child_environment(std::span<const std::string> base) const;

  const std::string& program() const { return program_; }
  // Whether a `program` without a slash is looked up in PATH.
  bool search_path() const { return search_path_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  const std::vector<VariableChange>& variable_changes() const { return changes_; }
  const std::string& payload() const { return payload_; }

 private:
  ToolCommand(std::string program, bool search_path, std::vector<std::string> arguments)
      : program_(std::move(program)), search_path_(search_path), arguments_(std::move(arguments)) {}

  void change(std::string_view name, std::optional<std::string> value);

  std::string program_;
  bool search_path_;  // a launcher named without a path is looked up in PATH
  std::vector<std::string> arguments_;
  std::vector<VariableChange> changes_;
  std::string payload_;
};

}  // namespace support
