// The one place where descriptors are owned, read, written and waited on:
// these calls retry EINTR, and a failure is a std::system_error whose text
// names the operation and what it was done to. The other waits retry on
// their own: the signal thread's sigtimedwait (exec/stop_signals.cpp) and
// the wait for a child (process/spawn.cpp).
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace runner {

// Owns a file descriptor. Destruction never throws: a close error there is
// ignored (close is never retried, the descriptor is gone either way).
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset(int fd = -1) noexcept;
  // Hands the descriptor over to a new owner (fdopendir, say).
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes and reports a failed close: the last chance to hear of a lost write.
  void close(const std::string& what);

 private:
  int fd_;
};

// Both ends close-on-exec, so that a child started by another thread at the
// same time does not inherit them.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};
Pipe make_pipe(const std::string& what = "failed to create a pipe");

// Sets O_NONBLOCK on the open file description behind `fd`.
void set_nonblocking(int fd, const std::string& what);

// open(2) with O_CLOEXEC added; throws `{action} "{path}"`.
UniqueFd open_file(const std::filesystem::path& path, int flags, mode_t mode = 0,
                   std::string_view action = "failed to open");

// One read(2) or write(2), retried on EINTR: the count, or -1 with errno set.
ssize_t read_some(int fd, std::span<char> buffer) noexcept;
ssize_t write_some(int fd, std::string_view bytes) noexcept;

// write(2) until all bytes are out; throws std::system_error naming `what`.
void write_all(int fd, std::string_view bytes, std::string_view what = "write");

// read(2) to the end of the stream; throws std::system_error naming `what`,
// with EFBIG once more than `limit` bytes arrive.
std::string read_all(int fd, const std::string& what,
                     std::size_t limit = std::numeric_limits<std::size_t>::max());

// poll(2) until something is ready or `deadline` passes (none: no limit);
// an interrupted wait goes on with the time that is left. The number of ready
// descriptors, 0 at the deadline, or -1 with errno set.
int poll_until(std::span<pollfd> fds,
               std::optional<std::chrono::steady_clock::time_point> deadline) noexcept;

}  // namespace runner
