// replay.sh: a shell script that runs the tool once more as one ToolCommand
// ran it, left in a kept scratch home (QOR_KEEP_FAILED).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/home/kept_home.hpp"
#include "tests/support/tool/tool_command.hpp"

namespace support {

// How the script names the scenario's home (the command's QOR_HOME) in the
// variables set to it: as the path it had, or as the folder the script is in
// when it runs, for a home that is moved after the run.
enum class HomeReference { kAsRun, kScriptFolder };

// The script's text: from `working_directory`, with the command's variable
// changes applied to the environment it runs in, it starts the command's
// program with its arguments and the payload file beside the script as
// standard input. Every path and value is single-quoted; variable names are
// shell identifiers, as every name a scenario changes is.
std::string replay_script(const ToolCommand& command,
                          const std::filesystem::path& working_directory,
                          HomeReference home_reference = HomeReference::kAsRun);

// When the run of `command` ends (returning or throwing) and `failed_homes`
// are kept, writes the script and the payload into the home the command
// names as QOR_HOME, naming the home by the script's folder when kept homes
// are moved (they have a destination). Written after the run, so that the
// tool finds its home as the scenario left it; a write that fails is
// ignored, as the replay is a help and never part of a verdict.
class ReplayOnExit {
 public:
  ReplayOnExit(const ToolCommand& command, const FailedHomes& failed_homes);
  ReplayOnExit(const ReplayOnExit&) = delete;
  ReplayOnExit& operator=(const ReplayOnExit&) = delete;
  ~ReplayOnExit();

 private:
  const ToolCommand& command_;
  // Nothing when failed homes are not kept: then there is nothing to write.
  std::optional<HomeReference> reference_;
};

}  // namespace support
