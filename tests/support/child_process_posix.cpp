#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runner/base/quoted.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/chunked_buffer.hpp"
#include "tests/support/live_process_groups.hpp"

extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

// How long the readers go on after the child has ended, and how long the
// child has between SIGTERM and SIGKILL at the time limit.
constexpr std::chrono::seconds kGrace{1};

[[noreturn]] void throw_os_error(int code, const std::string& context) {
  throw std::system_error(code, std::generic_category(), context);
}

// Owns a file descriptor; close errors are ignored (close is never retried).
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Close-on-exec, so that a child started by another thread at the same time
// does not inherit our ends and keep them open.
Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno, "failed to create a pipe");
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Only our end: each end of a pipe is a file description of its own, so the
// child's end stays blocking.
void make_nonblocking(const UniqueFd& fd) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    throw_os_error(errno, "failed to prepare a pipe");
  }
}

void check_spawn_setup(int rc) {
  if (rc != 0) throw_os_error(rc, "failed to prepare the start of the tool");
}

class SpawnFileActions {
 public:
  SpawnFileActions() { check_spawn_setup(::posix_spawn_file_actions_init(&actions_)); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  // dup2 into the child's standard descriptor, which drops close-on-exec.
  void connect(int fd, int standard_fd) {
    check_spawn_setup(::posix_spawn_file_actions_adddup2(&actions_, fd, standard_fd));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts in a process group of its own, with no blocked signals and
// the default action for the signals the runner blocks or ignores for itself:
// a mask and ignored dispositions would survive exec.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    check_spawn_setup(::posix_spawnattr_init(&attributes_));
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&defaults, signal);
    }
    sigset_t mask;
    sigemptyset(&mask);
    check_spawn_setup(::posix_spawnattr_setsigdefault(&attributes_, &defaults));
    check_spawn_setup(::posix_spawnattr_setsigmask(&attributes_, &mask));
    check_spawn_setup(::posix_spawnattr_setpgroup(&attributes_, 0));
    check_spawn_setup(::posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Pointers into `strings` with the terminating null, as exec wants them.
std::vector<char*> c_array(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawn(const ChildLaunch& launch, int stdin_fd, int stdout_fd, int stderr_fd) {
  SpawnFileActions actions;
  actions.connect(stdin_fd, STDIN_FILENO);
  actions.connect(stdout_fd, STDOUT_FILENO);
  actions.connect(stderr_fd, STDERR_FILENO);
  const SpawnAttributes attributes;
  const std::vector<char*> argv = c_array(launch.argv);
  const std::vector<char*> envp = c_array(launch.environment);
  pid_t pid = 0;
  const auto start = launch.search_path ? ::posix_spawnp : ::posix_spawn;
  const int rc = start(&pid, launch.program.c_str(), actions.get(), attributes.get(), argv.data(),
                       envp.data());
  if (rc != 0) throw_os_error(rc, "failed to start " + runner::quote_literal(launch.program));
  return pid;
}

// Tells the pipe threads to stop waiting: once raised, it stays raised.
class StopSignal {
 public:
  StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC)) {
    if (fd_.get() < 0) throw_os_error(errno, "failed to create an event descriptor");
  }
  void raise() const noexcept {
    const std::uint64_t one = 1;
    while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// Waits until `fd` is ready for `events` (or hung up, or in error) or the
// stop is raised; false for the stop, and for a poll that fails.
bool wait_ready(int fd, short events, const StopSignal& stop) {
  std::array<pollfd, 2> fds{{{fd, events, 0}, {stop.fd(), POLLIN, 0}}};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) >= 0) return fds[1].revents == 0;
    if (errno != EINTR) return false;
  }
}

// One stream as its reader leaves it.
struct StreamRead {
  std::string bytes;
  std::optional<std::size_t> kept_before_overflow;
};

// Reads to the end of the stream or to the stop. When the buffer cannot grow
// any more, the bytes kept so far are dropped and the rest is read into a
// scratch buffer and thrown away, so that the child is never blocked on a full
// pipe.
StreamRead read_stream(int fd, const StopSignal& stop) noexcept {
  ChunkedBuffer buffer;
  std::optional<std::size_t> kept_before_overflow;
  std::array<char, 64 * 1024> scratch;
  for (;;) {
    std::span<char> spare = scratch;
    if (!kept_before_overflow) {
      try {
        spare = buffer.spare();
      } catch (const std::bad_alloc&) {
        kept_before_overflow = buffer.size();
        buffer = ChunkedBuffer();
      }
    }
    const ssize_t count = ::read(fd, spare.data(), spare.size());
    if (count > 0) {
      if (!kept_before_overflow) buffer.commit(static_cast<std::size_t>(count));
    } else if (count == 0 || (errno == EAGAIN && !wait_ready(fd, POLLIN, stop))) {
      break;
    } else if (errno != EINTR && errno != EAGAIN) {
      return {{}, kept_before_overflow};
    }
  }
  if (kept_before_overflow) return {{}, kept_before_overflow};
  const std::size_t size = buffer.size();
  try {
    return {buffer.take(), std::nullopt};
  } catch (const std::bad_alloc&) {
    return {{}, size};
  }
}

// Writes until done, until the child stops reading or until the stop, then
// closes the pipe so the child sees end of input.
void write_then_close(UniqueFd fd, std::string_view bytes, const StopSignal& stop) noexcept {
  // A write to a pipe nobody reads raises SIGPIPE in the writing thread. Blocked
  // here, it stays pending on this thread, dies with it, and write fails with
  // EPIPE instead of ending the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd.get(), bytes.data(), bytes.size());
    if (count >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (errno == EAGAIN ? !wait_ready(fd.get(), POLLOUT, stop) : errno != EINTR) {
      return;
    }
  }
}

// Counts the readers that have finished, for a wait with a limit.
class ReadersDone {
 public:
  void one_done() noexcept {
    {
      const std::lock_guard lock(mutex_);
      ++done_;
    }
    changed_.notify_all();
  }
  void wait_until(Clock::time_point limit, int readers) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, limit, [&] { return done_ == readers; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int done_ = 0;
};

// The pipe threads of one run. However the run ends, they are told to stop
// and joined before anything they use goes away.
class PipeThreads {
 public:
  explicit PipeThreads(const StopSignal& stop) : stop_(stop) { threads_.reserve(3); }
  ~PipeThreads() { stop_and_join(); }
  PipeThreads(const PipeThreads&) = delete;
  PipeThreads& operator=(const PipeThreads&) = delete;

  template <typename Body>
  void start(std::string_view role, Body body) {
    try {
      threads_.emplace_back(std::move(body));
    } catch (const std::system_error& error) {
      throw std::system_error(error.code(), "failed to start the thread that " + std::string(role));
    }
  }

  void stop_and_join() noexcept {
    stop_.raise();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  const StopSignal& stop_;
  std::vector<std::thread> threads_;
};

// The started child and its process group. Unless the child was reaped, the
// end of this object kills the group and reaps the child, so that no error
// path leaves a process or a zombie behind.
class ChildGroup {
 public:
  explicit ChildGroup(pid_t pid) : pid_(pid) {}
  ~ChildGroup() {
    if (reaped_) return;
    signal(SIGKILL);
    remove_live_group(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  pid_t pid() const { return pid_; }
  // The group id is the child's pid until the child is reaped.
  void signal(int signal) const noexcept { ::kill(-pid_, signal); }

  // Leaves the group in the process-wide record until the child is reaped.
  void record() { add_live_group(pid_); }

  ExitStatus reap(const std::string& program) {
    remove_live_group(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR)
        throw_os_error(errno, "failed to wait for " + runner::quote_literal(program));
    }
    reaped_ = true;
    if (WIFSIGNALED(status)) return ExitStatus::killed_by(WTERMSIG(status));
    return ExitStatus::exited(static_cast<std::uint32_t>(WEXITSTATUS(status)));
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// A descriptor that becomes readable when the child ends, so that the wait
// for it can have a limit without a polling loop.
UniqueFd watch(const ChildGroup& child, const std::string& program) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
  if (pidfd.get() < 0) throw_os_error(errno, "failed to watch " + runner::quote_literal(program));
  return pidfd;
}

// Waits for the child behind `pidfd` to end, until `limit` when there is one;
// true when it ended.
bool wait_for_end(const UniqueFd& pidfd, std::optional<Clock::time_point> limit,
                  const std::string& program) {
  for (;;) {
    int timeout = -1;
    if (limit) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - Clock::now());
      timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
    }
    pollfd fd{pidfd.get(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeout);
    if (ready > 0) return true;
    if (ready == 0 && Clock::now() >= *limit) return false;
    if (ready < 0 && errno != EINTR) {
      throw_os_error(errno, "failed to wait for " + runner::quote_literal(program));
    }
  }
}

}  // namespace

ChildOutcome run_child(const ChildLaunch& launch) {
  const Clock::time_point started = Clock::now();
  Pipe input = make_pipe();
  Pipe output = make_pipe();
  Pipe errors = make_pipe();
  make_nonblocking(input.write_end);
  make_nonblocking(output.read_end);
  make_nonblocking(errors.read_end);
  const StopSignal stop;

  ChildGroup child(
      spawn(launch, input.read_end.get(), output.write_end.get(), errors.write_end.get()));
  child.record();
  // The child has its own copies now. While we keep ours, the readers would
  // never see end of file.
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();
  const UniqueFd pidfd = watch(child, launch.program);

  StreamRead stdout_read;
  StreamRead stderr_read;
  ReadersDone readers_done;
  PipeThreads threads(stop);
  threads.start("reads its standard output", [&] {
    stdout_read = read_stream(output.read_end.get(), stop);
    readers_done.one_done();
  });
  threads.start("reads its standard error", [&] {
    stderr_read = read_stream(errors.read_end.get(), stop);
    readers_done.one_done();
  });
  threads.start("writes its standard input",
                [&stop, fd = std::move(input.write_end), bytes = launch.input]() mutable {
                  write_then_close(std::move(fd), bytes, stop);
                });

  ChildOutcome outcome;
  std::optional<Clock::time_point> limit;
  if (launch.time_limit) limit = started + *launch.time_limit;
  if (!wait_for_end(pidfd, limit, launch.program)) {
    outcome.stopped_at_time_limit = true;
    child.signal(SIGTERM);
    if (!wait_for_end(pidfd, Clock::now() + kGrace, launch.program)) {
      child.signal(SIGKILL);
      wait_for_end(pidfd, std::nullopt, launch.program);
    }
  }
  const Clock::time_point ended = Clock::now();
  child.signal(SIGKILL);  // whatever the child left in its group
  outcome.output.status = child.reap(launch.program);
  readers_done.wait_until(ended + kGrace, 2);
  threads.stop_and_join();

  outcome.output.stdout_bytes = std::move(stdout_read.bytes);
  outcome.output.stderr_bytes = std::move(stderr_read.bytes);
  outcome.stdout_kept_before_overflow = stdout_read.kept_before_overflow;
  outcome.stderr_kept_before_overflow = stderr_read.kept_before_overflow;
  return outcome;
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
