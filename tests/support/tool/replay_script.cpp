/*
 * Renders a recorded command as a POSIX shell script and writes it, with the payload, into the
 * command's home from a destructor. The constructor settles from the failed-home settings whether
 * to write and how the home is named; the destructor then looks the home up among the variable
 * changes, renders the text and marks the script executable. The command is held by reference, so
 * it must outlive the ReplayOnExit object.
 */
#include "tests/support/tool/replay_script.hpp"

#include <fstream>
#include <optional>
#include <system_error>

#include "runner/base/quoted.hpp"
#include "tests/support/home/kept_home.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// The shell looks a name without a slash up in PATH, where the tool was
// started from the working directory unless it is a launcher found in PATH.
std::string program_word(const ToolCommand& command) {
  const fs::path program(command.program());
  if (command.search_path() || program.is_absolute()) return runner::shell_quote(command.program());
  return runner::shell_quote("./" + command.program());
}

// A recorded removal of QOR_HOME has no value and is passed over, so such a command has no home
// and leaves no script.
std::optional<fs::path> command_home(const ToolCommand& command) {
  for (const ToolCommand::VariableChange& change : command.variable_changes()) {
    if (change.name == "QOR_HOME" && change.value) return fs::path(*change.value);
  }
  return std::nullopt;
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string replay_script(const ToolCommand& command, const fs::path& working_directory,
                          HomeReference home_reference) {
  // CDPATH would send cd on a relative directory elsewhere and make it print
  // the directory, which would then stand in the payload's path.
  const std::string script_folder = "$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)";
  std::string script =
      "#!/bin/sh\n"
      "# Runs mav plugin-session-start again as the failed scenario ran it: the\n"
      "# same program, arguments, environment changes and payload. The rest of\n"
      "# the environment is the one this script runs in.\n";
  std::optional<std::string> home;
  if (home_reference == HomeReference::kScriptFolder) {
    if (const auto path = command_home(command)) home = path->native();
  }
  if (home) {
    script += "# The scenario's home is the folder this script is in, wherever it is.\n";
    // The assignment takes the exit status of the command substitution, so a failed cd or pwd ends
    // the script here.
    script += "home=\"" + script_folder + "\" || exit\n";
    script += "payload=\"$home/" + std::string(kReplayPayloadName) + "\"\n";
  } else {
    script += "payload=\"" + script_folder + "/" + std::string(kReplayPayloadName) + "\" || exit\n";
  }
  // This comes after the payload path is resolved, because "$0" may be relative to the directory
  // the script was started from.
  script += "cd -- " + runner::shell_quote(working_directory.native()) + " || exit\n";
  for (const ToolCommand::VariableChange& change : command.variable_changes()) {
    // With kAsRun, home is empty and never equals a set value, so each value is written literally.
    // With kScriptFolder and a home of /tmp/h, HOME=/tmp/h becomes "$home", while a value of
    // /tmp/h/sub stays a quoted literal.
    if (change.value && change.value == home) {
      script += change.name + "=\"$home\"; export " + change.name + "\n";
    } else if (change.value) {
      script +=
          change.name + "=" + runner::shell_quote(*change.value) + "; export " + change.name + "\n";
    } else {
      script += "unset " + change.name + "\n";
    }
  }
  // With exec the tool replaces the shell, so its exit status is the script's.
  script += "exec " + program_word(command);
  for (const std::string& argument : command.arguments())
    script += " " + runner::shell_quote(argument);
  return script + " <\"$payload\"\n";
}

ReplayOnExit::ReplayOnExit(const ToolCommand& command, const FailedHomes& failed_homes)
    : command_(command) {
  if (failed_homes.keep) {
    reference_ = failed_homes.destination ? HomeReference::kScriptFolder : HomeReference::kAsRun;
  }
}

ReplayOnExit::~ReplayOnExit() {
  if (!reference_) return;
  // An exception leaving a destructor, here possibly during unwinding from a failed run, would
  // terminate the program.
  try {
    const auto home = command_home(command_);
    if (!home) return;
    std::error_code error;
    const fs::path working_directory = fs::current_path(error);
    if (error) return;
    write_bytes(*home / kReplayPayloadName, command_.payload());
    const fs::path script = *home / kReplayScriptName;
    write_bytes(script, replay_script(command_, working_directory, *reference_));
    fs::permissions(script, fs::perms::owner_all, fs::perm_options::add, error);
  } catch (...) {
    // Allocation failures included: the run's own outcome is what counts.
  }
}

}  // namespace support
