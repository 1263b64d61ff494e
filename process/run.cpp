#include "process/run.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

#include "process/chunked_buffer.hpp"
#include "process/group_signal.hpp"
#include "process/spawn.hpp"
#include "runner/base/file.hpp"
#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"

namespace process {
namespace {

using Clock = std::chrono::steady_clock;

// How long the readers go on after the child has ended, and how long the
// child has between SIGTERM and SIGKILL at the time limit.
constexpr std::chrono::seconds kGrace{1};
// How often the wait for the child looks whether it was stopped: the end
// wakes the wait at once, a stop does not.
constexpr std::chrono::milliseconds kStopCheckTick{50};

using runner::Pipe;
using runner::UniqueFd;

// Tells the pipe threads to stop waiting: once raised, it stays raised.
class StopSignal {
 public:
  StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC)) {
    if (!fd_) runner::throw_os_error(errno, "failed to create an event descriptor");
  }
  void raise() const noexcept {
    const std::uint64_t one = 1;
    runner::write_some(fd_.get(), {reinterpret_cast<const char*>(&one), sizeof one});
  }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// Waits until `fd` is ready for `events` (or hung up, or in error) or the
// stop is raised; false for the stop, and for a poll that fails.
bool wait_ready(int fd, short events, const StopSignal& stop) {
  std::array<pollfd, 2> fds{{{fd, events, 0}, {stop.fd(), POLLIN, 0}}};
  return runner::poll_until(fds, std::nullopt) >= 0 && fds[1].revents == 0;
}

// One stream as its reader leaves it.
struct StreamRead {
  std::string bytes;
  // Set when the bytes did not fit in memory: how many were read in all.
  std::optional<std::size_t> bytes_not_shown;
};

// Reads to the end of the stream or to the stop. Without `keep`, or once the
// buffer cannot grow any more, the bytes kept so far are dropped and the rest
// is read into a scratch buffer and only counted, so that the child is never
// blocked on a full pipe.
StreamRead read_stream(int fd, bool keep, const StopSignal& stop) noexcept {
  ChunkedBuffer buffer;
  bool overflowed = !keep;
  std::size_t read = 0;
  std::array<char, 64 * 1024> scratch;
  for (;;) {
    std::span<char> spare = scratch;
    if (!overflowed) {
      try {
        spare = buffer.spare();
      } catch (const std::bad_alloc&) {
        overflowed = true;
        buffer = ChunkedBuffer();
      }
    }
    const ssize_t count = runner::read_some(fd, spare);
    if (count > 0) {
      read += static_cast<std::size_t>(count);
      if (!overflowed) buffer.commit(static_cast<std::size_t>(count));
    } else if (count == 0 || (errno == EAGAIN && !wait_ready(fd, POLLIN, stop))) {
      break;
    } else if (errno != EAGAIN) {
      if (overflowed) return {{}, read};
      return {};
    }
  }
  if (overflowed) return {{}, read};
  try {
    return {buffer.take(), std::nullopt};
  } catch (const std::bad_alloc&) {
    return {{}, read};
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
    const ssize_t count = runner::write_some(fd.get(), bytes);
    if (count >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (errno != EAGAIN || !wait_ready(fd.get(), POLLOUT, stop)) {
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

// The child and its process group, shown to the watch when there is one
// until the child is reaped. Unless the child was reaped, the end of this
// object kills the child and its group and reaps the child, so that no error
// path leaves a process or a zombie behind.
class ChildGroup {
 public:
  explicit ChildGroup(ChildWatch* watch) : watch_(watch) {}
  ~ChildGroup() {
    if (pid_ <= 0 || reaped_) return;
    signal(SIGKILL);
    if (watching_) watch_->reaping();
    try {
      wait_for_exit(pid_, {});
    } catch (const std::system_error&) {
    }
  }
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  // Starts `launch` as the leader of a new session and group, and opens a
  // descriptor that becomes readable when it ends.
  void start(const Launch& launch, const StandardStreams& streams) {
    pid_ = spawn_process(launch, streams, /*own_session=*/true);
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidfd_) {
      runner::throw_os_error(errno, "failed to watch " + runner::quote_literal(launch.program));
    }
    if (watch_ != nullptr) {
      watch_->started(pid_, pidfd_.get());
      watching_ = true;
    }
  }

  const UniqueFd& pidfd() const { return pidfd_; }
  // The group id is the child's pid until the child is reaped; the pidfd
  // reaches the child wherever it went.
  void signal(int signal) const noexcept { signal_child_and_group(pid_, pidfd_.get(), signal); }

  // The signal that has stopped the child, or 0 while it is not stopped. The
  // stop stays waitable: this only looks.
  int stop_signal() const noexcept {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_ || info.si_code != CLD_STOPPED) {
      return 0;
    }
    return info.si_status;
  }

  ExitStatus reap(const std::string& program) {
    if (watching_) watch_->reaping();
    watching_ = false;
    const int status = wait_for_exit(pid_, program);
    reaped_ = true;
    return exit_status(status);
  }

 private:
  UniqueFd pidfd_;
  ChildWatch* watch_;
  bool watching_ = false;  // the watch was told of the start and not yet of the reaping
  pid_t pid_ = 0;
  bool reaped_ = false;
};

// Waits for the child behind `pidfd` to end, until `limit` when there is one;
// true when it ended.
bool wait_for_end(const UniqueFd& pidfd, std::optional<Clock::time_point> limit,
                  const std::string& program) {
  std::array<pollfd, 1> fds{{{pidfd.get(), POLLIN, 0}}};
  const int ready = runner::poll_until(fds, limit);
  if (ready < 0)
    runner::throw_os_error(errno, "failed to wait for " + runner::quote_literal(program));
  return ready > 0;
}

// How the wait for a running child ended.
struct Watched {
  bool ended = false;
  int stop_signal = 0;  // the signal that stopped the child instead
};

// Waits for the child to end, until `limit` when there is one, looking on a
// short tick whether it was stopped instead: a stopped child would otherwise
// hold the run until the limit, or for ever without one.
Watched watch_for_end(const ChildGroup& child, std::optional<Clock::time_point> limit,
                      const std::string& program) {
  for (;;) {
    Clock::time_point until = Clock::now() + kStopCheckTick;
    if (limit) until = std::min(until, *limit);
    if (wait_for_end(child.pidfd(), until, program)) return {.ended = true};
    if (const int signal = child.stop_signal()) return {.stop_signal = signal};
    if (limit && Clock::now() >= *limit) return {};
  }
}

}  // namespace

Result run(const Launch& launch) {
  const Clock::time_point started = Clock::now();
  Pipe input = runner::make_pipe();
  Pipe output = runner::make_pipe();
  Pipe errors = runner::make_pipe();
  // Only our ends: each end of a pipe is a file description of its own, so
  // the child's ends stay blocking.
  for (const UniqueFd* end : {&input.write_end, &output.read_end, &errors.read_end}) {
    runner::set_nonblocking(end->get(), "failed to prepare a pipe");
  }
  const StopSignal stop;

  ChildGroup child(launch.watch);
  child.start(launch, {input.read_end.get(), output.write_end.get(), errors.write_end.get()});
  // The child has its own copies now. While we keep ours, the readers would
  // never see end of file.
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();

  StreamRead stdout_read;
  StreamRead stderr_read;
  ReadersDone readers_done;
  PipeThreads threads(stop);
  threads.start("reads its standard output", [&] {
    stdout_read = read_stream(output.read_end.get(), launch.keep_output, stop);
    readers_done.one_done();
  });
  threads.start("reads its standard error", [&] {
    stderr_read = read_stream(errors.read_end.get(), launch.keep_output, stop);
    readers_done.one_done();
  });
  threads.start("writes its standard input", [&stop, fd = std::move(input.write_end),
                                              bytes = std::string_view(launch.input)]() mutable {
    write_then_close(std::move(fd), bytes, stop);
  });

  Result outcome;
  std::optional<Clock::time_point> limit;
  if (launch.time_limit) limit = started + *launch.time_limit;
  const UniqueFd& pidfd = child.pidfd();
  const Watched watched = watch_for_end(child, limit, launch.program);
  if (watched.stop_signal != 0) {
    outcome.stop_signal = watched.stop_signal;
    child.signal(SIGKILL);
    wait_for_end(pidfd, std::nullopt, launch.program);
  } else if (!watched.ended) {
    outcome.stopped_at_time_limit = true;
    child.signal(SIGTERM);
    if (!wait_for_end(pidfd, Clock::now() + kGrace, launch.program)) {
      child.signal(SIGKILL);
      wait_for_end(pidfd, std::nullopt, launch.program);
    }
  }
  const Clock::time_point ended = Clock::now();
  child.signal(SIGKILL);  // whatever the child left in its group
  outcome.status = child.reap(launch.program);
  readers_done.wait_until(ended + kGrace, 2);
  threads.stop_and_join();

  outcome.out = std::move(stdout_read.bytes);
  outcome.err = std::move(stderr_read.bytes);
  outcome.out_bytes_not_shown = stdout_read.bytes_not_shown;
  outcome.err_bytes_not_shown = stderr_read.bytes_not_shown;
  return outcome;
}

}  // namespace process
