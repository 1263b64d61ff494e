/*
 * Runs a program as a child process with a chosen environment and chosen output descriptors, and
 * waits for it no longer than a given limit. The process id is all that links the two steps:
 * start_program returns it, and wait_for_end polls it and reaps the child.
 */
#include "selftest/spawned_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <system_error>
#include <thread>

namespace selftest {

// The program is a path and is not searched for in PATH. The child sees only the variables in env
// and inherits none from the caller. A failed spawn throws std::system_error.
pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& env, int stdout_fd, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in order, so stdout_fd must not be 0 and stderr_fd must be
  // neither 0 nor 1: an earlier action would already have replaced it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);

  // Ignored signals and the signal mask survive an exec. Resetting both lets the child be ended by
  // these signals even if the caller ignores or blocks them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags posix_spawn disregards the signal sets stored above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> storage{program};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once storage is complete, since a growing vector may move its
  // strings. The entries of envp follow the same rule.
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns its error number, so rc is kept while the actions and attributes are
  // destroyed, before a possible throw.
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn " + program);
  return pid;
}

// Returns the raw wait status, to be read with WIFEXITED and its relatives, or nullopt when the
// limit passed and the child was killed. The process id must not be used after either result.
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // A result of 0 means the child is still running. Polling comes before the deadline test, so
  // even a limit of 0 notices a child that has already ended.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // A child that ended between the last poll and the kill still counts as late, because its
      // status is dropped.
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

}  // namespace selftest
