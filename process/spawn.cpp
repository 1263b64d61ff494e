#include "tests/support/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>
#include <system_error>

#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

extern char** environ;

namespace support {
namespace {

// Throws for a failed setup step of the start of `program`.
class SetupCheck {
 public:
  explicit SetupCheck(const std::string& program) : program_(program) {}
  void operator()(int rc) const {
    if (rc != 0) {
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
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Writes what poll says the input pipe takes; false once the input is done
// (all written, or the child stopped reading).
bool feed(int fd, std::string_view& input) {
  const ssize_t n = runner::write_some(fd, input);
  if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
  return !input.empty() && (n >= 0 || errno == EAGAIN);
}

// Kills and reaps the child unless the run reached its wait: no exception
// leaves a process or a zombie behind.
class ReapOnUnwind {
 public:
  ReapOnUnwind(pid_t pid, const std::string& program) : pid_(pid), program_(program) {}
  ~ReapOnUnwind() {
    if (!armed_) return;
    ::kill(pid_, SIGKILL);
    try {
      wait_for_exit(pid_, program_);
    } catch (const std::system_error&) {
    }
  }
  ReapOnUnwind(const ReapOnUnwind&) = delete;
  ReapOnUnwind& operator=(const ReapOnUnwind&) = delete;

  int wait(rusage* usage) {
    armed_ = false;
    return wait_for_exit(pid_, program_, usage);
  }

 private:
  pid_t pid_;
  const std::string& program_;
  bool armed_ = true;
};

}  // namespace

pid_t spawn_process(const Command& command, const StandardStreams& streams, bool own_session) {
  const SetupCheck check(command.program);
  SpawnFileActions actions(check);
  actions.connect(streams.in, STDIN_FILENO);
  actions.connect(streams.out, STDOUT_FILENO);
  actions.connect(streams.err, STDERR_FILENO);
  const SpawnAttributes attributes(own_session, check);
  const std::vector<char*> argv = c_array(command.argv);
  const std::vector<char*> envp = c_array(command.environment);
  pid_t pid = 0;
  const auto start = command.search_path ? ::posix_spawnp : ::posix_spawn;
  const int rc = start(&pid, command.program.c_str(), actions.get(), attributes.get(), argv.data(),
                       envp.data());
  if (rc != 0) {
    runner::throw_os_error(rc, "failed to start " + runner::quote_literal(command.program));
  }
  return pid;
}

int wait_for_exit(pid_t pid, const std::string& program, rusage* usage) {
  int status = 0;
  while (::wait4(pid, &status, 0, usage) < 0) {
    if (errno != EINTR) {
      runner::throw_os_error(errno, "failed to wait for " + runner::quote_literal(program));
    }
  }
  return status;
}

int run_draining(const Command& command, std::string_view input, const ChunkHandler& take,
                 rusage* usage) {
  runner::Pipe in = runner::make_pipe();
  runner::Pipe out = runner::make_pipe();
  runner::Pipe err = runner::make_pipe();
  runner::set_nonblocking(in.write_end.get(), "failed to prepare a pipe");
  ReapOnUnwind child(
      spawn_process(command, {in.read_end.get(), out.write_end.get(), err.write_end.get()}),
      command.program);
  // The child has its own copies now; while ours stay open no end of file
  // would ever come.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  if (input.empty()) in.write_end.reset();

  std::array<runner::UniqueFd*, 3> ends{&out.read_end, &err.read_end, &in.write_end};
  std::array<char, 64 * 1024> buffer;
  int read_error = 0;
  while (out.read_end || err.read_end) {
    std::array<pollfd, 3> fds{};
    for (std::size_t i = 0; i < ends.size(); ++i) {
      fds[i] = {ends[i]->get(), static_cast<short>(i < 2 ? POLLIN : POLLOUT), 0};
    }
    if (runner::poll_until(fds, std::nullopt) < 0) {
      read_error = errno;
      break;
    }
    if (fds[2].revents != 0 && !feed(in.write_end.get(), input)) in.write_end.reset();
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = runner::read_some(ends[i]->get(), buffer);
      if (n > 0) {
        take(i == 0 ? OutputStream::out : OutputStream::err,
             std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      } else {
        if (n < 0) read_error = errno;
        ends[i]->reset();
      }
    }
  }
  // Closing every end first lets a child blocked on a pipe see the end.
  out.read_end.reset();
  err.read_end.reset();
  in.write_end.reset();
  const int status = child.wait(usage);
  if (read_error != 0) {
    runner::throw_os_error(
        read_error, "failed to read the output of " + runner::quote_literal(command.program));
  }
  return status;
}

CollectedRun run_collecting(const Command& command, std::string_view input) {
  CollectedRun run;
  run.wait_status =
      run_draining(command, input, [&run](OutputStream stream, std::string_view bytes) {
        (stream == OutputStream::out ? run.out : run.err).append(bytes);
      });
  return run;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::optional<std::filesystem::path> running_program_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace support
