// What to start, and how long it may run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace process {

// Told of a child that run() starts: from its start until just before it is
// reaped, so that someone else can signal it meanwhile.
class ChildWatch {
 public:
  virtual ~ChildWatch() = default;
  // The child `pid` runs, leading the group of the same id, and `pidfd`
  // refers to it. An exception ends the run: the child is killed and reaped
  // before it leaves run().
  virtual void started(pid_t pid, int pidfd) = 0;
  // Called before the child is reaped and before `pidfd` is closed.
  virtual void reaping() noexcept = 0;
};

struct Launch {
  std::string program{};
  std::vector<std::string> argv{};         // argv[0] included
  std::vector<std::string> environment{};  // "NAME=value" entries, the child's whole environment
  bool search_path = false;                // look a bare `program` up in PATH
  std::string input{};                     // run() only: written to standard input, then closed
  std::optional<std::chrono::seconds> time_limit{};  // run() only; none: as long as it takes
  bool keep_output = true;      // run() only; false: both outputs are read and only counted
  ChildWatch* watch = nullptr;  // run() only
};

}  // namespace process
