/*
 * Locates the tool's executable, assembles its arguments and environment changes, and runs it as a
 * child process. locate_tool yields a path or a failure message; for_tool turns a path into a
 * command with its environment changes recorded, which set_env and set_stdin can adjust. run
 * merges those changes into the current environment, starts the child, and turns overflow, a stop
 * by signal or an expired limit into a ToolRunError. The changes hold one entry per name, and both
 * the child's environment and the replay script derive from them.
 */
#include "tests/support/tool/tool_command.hpp"

#include <algorithm>
#include <system_error>

#include "process/environment.hpp"
#include "process/run.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "runner/base/utf8.hpp"
#include "tests/support/live/live_process_groups.hpp"
#include "tests/support/tool/environment_entries.hpp"
#include "tests/support/tool/replay_script.hpp"
#include "tests/support/tool/tool_run_error.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr const char kLauncherVariable[] = TOOL_LAUNCHER_VARIABLE;

std::string unset_message(std::span<const std::string> environment, std::string_view variable) {
  std::string names;
  for (const std::string& entry : environment) {
    const std::string_view name = entry_name(entry);
    // Names that are not valid UTF-8 are left out of the message. An entry QOR_BIN_EXE_foo=/x is
    // listed as "foo".
    if (!name.starts_with(kBuiltExecutablePrefix) || !runner::is_valid_utf8(name)) continue;
    if (!names.empty()) names += ", ";
    names.append("\"").append(name.substr(kBuiltExecutablePrefix.size())).append("\"");
  }
  std::string message = "`" + std::string(variable) + "` is unset\n";
  if (names.empty()) {
    return message + "help: if this is running within a unit test, move it to an integration " +
           "test to gain access to `" + std::string(variable) + "`";
  }
  return message + "help: available binary names are " + names;
}

// The tool beside the running program, or beside its parent directory when
// the program sits in "deps"; only if something is there.
std::optional<fs::path> candidate_beside(const std::optional<fs::path>& running_program) {
  if (!running_program) return std::nullopt;
  fs::path directory = running_program->parent_path();
  if (directory.filename() == "deps") directory = directory.parent_path();
  fs::path candidate = directory / kToolName;
  std::error_code error;
  // The link itself is examined, so a dangling link still counts as a candidate. locate_tool then
  // reports that it does not exist instead of claiming the variable is unset.
  if (!fs::exists(fs::symlink_status(candidate, error))) return std::nullopt;
  return candidate;
}

// How to name a kind of file that is not a regular file, where it has a name.
std::optional<std::string_view> file_kind(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a directory";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::fifo:
      return "a named pipe";
    case fs::file_type::socket:
      return "a socket";
    default:
      return std::nullopt;
  }
}

// Why `candidate` cannot be run as the tool, or nothing when it is a regular file.
std::optional<std::string> not_runnable_reason(const fs::path& candidate) {
  const std::string quoted = runner::quote_literal(candidate.native());
  std::error_code error;
  // Unlike the lookup beside the program, this follows links, so a link to a regular file is
  // accepted.
  const fs::file_status status = fs::status(candidate, error);
  if (status.type() == fs::file_type::regular) return std::nullopt;
  // Tested before the error code, which may also be set for a missing file and would give the
  // vaguer "cannot inspect" message.
  if (status.type() == fs::file_type::not_found) return quoted + " does not exist";
  if (error) return "cannot inspect " + quoted + ": " + runner::describe_os_error(error.value());
  if (const auto kind = file_kind(status.type())) {
    return quoted + " is " + std::string(*kind) + ", not a regular file";
  }
  return quoted + " is not a regular file";
}

// Keeps the tool's run in the record of live groups, so that a stop of the
// program ends it: the place is taken before the tool starts.
class LiveGroupWatch final : public process::ChildWatch {
 public:
  void started(pid_t pid, int pidfd) override { slot_.started(pid, pidfd); }
  void reaping() noexcept override { slot_.forget(); }

 private:
  LiveGroupSlot slot_;
};

// Each blank separates two pieces, so neighbouring blanks give an empty one: "a  b" becomes "a",
// "" and "b". Even an empty text gives one piece, which for_tool relies on when it takes the
// front.
std::vector<std::string> split_at_blanks(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t blank = text.find(' ');
    pieces.emplace_back(text.substr(0, blank));
    if (blank == std::string_view::npos) return pieces;
    text.remove_prefix(blank + 1);
  }
}

}  // namespace

std::string_view launcher_variable() {
  return kLauncherVariable;
}

std::variant<fs::path, std::string> locate_tool(std::span<const std::string> environment,
                                                const std::optional<fs::path>& running_program) {
  const std::string variable = std::string(kBuiltExecutablePrefix).append(kToolName);
  std::optional<fs::path> candidate;
  // An announced path wins even when it cannot be run; the search beside the program is not a
  // fallback for a bad value.
  if (const auto announced = entry_value(environment, variable)) {
    candidate = fs::path(std::string(*announced));
  } else {
    candidate = candidate_beside(running_program);
  }
  if (!candidate) return unset_message(environment, variable);
  if (auto reason = not_runnable_reason(*candidate)) return "mav binary must be built: " + *reason;
  return *candidate;
}

ToolCommand ToolCommand::for_tool(const fs::path& tool, const fs::path& home,
                                  const std::optional<std::string>& launcher) {
  std::string program = tool.native();
  bool search_path = false;
  std::vector<std::string> arguments;
  // With the launcher "run -x" and the tool /b/mav, the program is "run" and the arguments are
  // "-x", "/b/mav" and the subcommand. Without a launcher the tool is the program and PATH is not
  // searched.
  if (launcher) {
    std::vector<std::string> pieces = split_at_blanks(*launcher);
    program = std::move(pieces.front());
    search_path = true;
    arguments.assign(std::make_move_iterator(pieces.begin() + 1),
                     std::make_move_iterator(pieces.end()));
    arguments.push_back(tool.native());
  }
  arguments.emplace_back(kToolSubcommand);

  ToolCommand command(std::move(program), search_path, std::move(arguments));
  // All three variables get the same path, so the replay script can replace each of them by its
  // own folder.
  for (const char* name : {"QOR_HOME", "HOME", "USERPROFILE"}) command.change(name, home.native());
  for (const char* name : {"MAV_HANDOFF_CHILD", "QOR_TRAMPOLINE_GUARD", "MAV_ECHO_COMMUNE",
                           "MAV_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"}) {
    // Recording a removal keeps a value inherited from the test process from reaching the tool.
    command.change(name, std::nullopt);
  }
  return command;
}

void ToolCommand::change(std::string_view name, std::optional<std::string> value) {
  const auto same_name = [&](const VariableChange& c) { return c.name == name; };
  // Overwriting in place keeps names unique and leaves a changed variable at its first position in
  // the order.
  if (const auto it = std::find_if(changes_.begin(), changes_.end(), same_name);
      it != changes_.end()) {
    it->value = std::move(value);
  } else {
    changes_.push_back(VariableChange{std::string(name), std::move(value)});
  }
}

ToolCommand& ToolCommand::set_env(std::string_view name, std::string_view value) {
  change(name, std::string(value));
  return *this;
}

ToolCommand& ToolCommand::set_stdin(std::string_view payload) {
  payload_.assign(payload);
  return *this;
}

// Dropping before appending leaves one entry for a changed name even if the base repeats it. With
// A=1 and B=2 in the base and A changed to 3, the result is B=2, A=3.
std::vector<std::string> ToolCommand::child_environment(std::span<const std::string> base) const {
  std::vector<std::string> environment;
  for (const std::string& entry : base) {
    const std::string_view name = entry_name(entry);
    const bool changed = std::any_of(changes_.begin(), changes_.end(),
                                     [&](const VariableChange& c) { return c.name == name; });
    if (!changed) environment.push_back(entry);
  }
  for (const VariableChange& c : changes_) {
    if (c.value) environment.push_back(c.name + "=" + *c.value);
  }
  return environment;
}

process::Result ToolCommand::run(const RunSettings& settings) const {
  // A refused time limit is reported before anything starts, and before the replay object exists,
  // so no script is left for it.
  if (const auto* message = std::get_if<std::string>(&settings.time_limit)) {
    throw ToolRunError(*message);
  }
  const auto limit = std::get<std::optional<std::chrono::seconds>>(settings.time_limit);
  // Declared ahead of the launch so that its destructor runs on a normal return and on every throw
  // below, after the child's run is over.
  const ReplayOnExit replay(*this, settings.failed_homes);
  // By convention the first argument is the program's own name, so program_ is passed both as the
  // file to start and as argv[0].
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  LiveGroupWatch live_group;
  process::Result outcome = process::run(process::Launch{
      .program = program_,
      .argv = std::move(argv),
      .environment = child_environment(process::current_environment()),
      .search_path = search_path_,
      .input = payload_,
      .time_limit = limit,
      .watch = &live_group,
  });
  // Overflow is checked first, because the errors below quote the output, which cannot be shown
  // when a stream did not fit.
  if (outcome.out_bytes_not_shown) {
    throw output_overflow("standard output", *outcome.out_bytes_not_shown);
  }
  if (outcome.err_bytes_not_shown) {
    throw output_overflow("standard error", *outcome.err_bytes_not_shown);
  }
  if (outcome.stop_signal) throw stopped_by_signal(*outcome.stop_signal, std::move(outcome));
  // Dereferencing the limit relies on this flag being set only when a limit was given.
  if (outcome.stopped_at_time_limit) throw stopped_at_time_limit(*limit, std::move(outcome));
  return outcome;
}

}  // namespace support
