/*
 * Turns a launch into a posix_spawn call and a wait status into an exit result. spawn_process
 * prepares the file actions, the attributes and the argument arrays in turn, and a failed setup
 * step throws before any child exists. The arrays and the checker only borrow the launch's
 * strings, so the launch must stay unchanged during the call. The returned pid stays a zombie
 * after its end until wait_for_exit collects it, and exit_status decodes what that returns.
 */
#include "process/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <vector>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace process {
namespace {

// Throws for a failed setup step of the start of `program`.
class SetupCheck {
 public:
  explicit SetupCheck(const std::string& program) : program_(program) {}
  void operator()(int rc) const {
    if (rc != 0) {
      // The posix_spawn family returns its error number instead of setting errno, so `rc` itself
      // goes into the exception.
      runner::throw_os_error(rc,
                             "failed to prepare the start of " + runner::quote_literal(program_));
    }
  }

 private:
  const std::string& program_;
};

class SpawnFileActions {
 public:
  explicit SpawnFileActions(const SetupCheck& check) : check_(check) {
    check_(::posix_spawn_file_actions_init(&actions_));
  }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  // dup2 into the child's standard descriptor, which drops close-on-exec;
  // /dev/null where no descriptor is given.
  void connect(int fd, int standard_fd) {
    if (fd >= 0) {
      check_(::posix_spawn_file_actions_adddup2(&actions_, fd, standard_fd));
    } else {
      // With `fd` -1, standard input gets a read-only /dev/null that is at end of file at once,
      // and the outputs a write-only one that discards everything.
      const int flags = standard_fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
      check_(::posix_spawn_file_actions_addopen(&actions_, standard_fd, "/dev/null", flags, 0));
    }
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  const SetupCheck& check_;
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes(bool own_session, const SetupCheck& check) {
    check(::posix_spawnattr_init(&attributes_));
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&defaults, signal);
    }
    sigset_t mask;
    sigemptyset(&mask);
    check(::posix_spawnattr_setsigdefault(&attributes_, &defaults));
    check(::posix_spawnattr_setsigmask(&attributes_, &mask));
    // The two calls above only store their sets; posix_spawn applies a stored attribute only when
    // its flag is set here.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    check(::posix_spawnattr_setflags(&attributes_, flags));
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Pointers into `strings` with the terminating null, as exec wants them.
std::vector<char*> c_array(std::span<const std::string> strings) {
  std::vector<char*> pointers;
  // One slot more than the strings, for the null: two strings give three pointers.
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t spawn_process(const Launch& launch, const StandardStreams& streams, bool own_session) {
  const SetupCheck check(launch.program);
  SpawnFileActions actions(check);
  actions.connect(streams.in, STDIN_FILENO);
  actions.connect(streams.out, STDOUT_FILENO);
  actions.connect(streams.err, STDERR_FILENO);
  const SpawnAttributes attributes(own_session, check);
  const std::vector<char*> argv = c_array(launch.argv);
  const std::vector<char*> envp = c_array(launch.environment);
  pid_t pid = 0;
  // posix_spawnp searches the caller's PATH, not the one in launch.environment, and takes a name
  // containing a slash as a path.
  const auto start = launch.search_path ? ::posix_spawnp : ::posix_spawn;
  const int rc = start(&pid, launch.program.c_str(), actions.get(), attributes.get(), argv.data(),
                       envp.data());
  if (rc != 0) {
    runner::throw_os_error(rc, "failed to start " + runner::quote_literal(launch.program));
  }
  return pid;
}

int wait_for_exit(pid_t pid, const std::string& program, rusage* usage) {
  int status = 0;
  // A signal handler can interrupt the wait with EINTR while the child still runs, so only other
  // errors throw.
  while (::wait4(pid, &status, 0, usage) < 0) {
    if (errno != EINTR) {
      runner::throw_os_error(errno, "failed to wait for " + runner::quote_literal(program));
    }
  }
  return status;
}

ExitStatus exit_status(int wait_status) {
  // Without WUNTRACED the wait reports no stops, so what was not killed has exited. On Linux,
  // status 9 gives signal 9 and status 256 gives exit code 1.
  if (WIFSIGNALED(wait_status)) return ExitStatus::killed_by(WTERMSIG(wait_status));
  return ExitStatus::exited(static_cast<std::uint32_t>(WEXITSTATUS(wait_status)));
}

}  // namespace process
