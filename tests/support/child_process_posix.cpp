#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runner/quoted.hpp"
#include "tests/support/child_process.hpp"

extern char** environ;

namespace support {
namespace {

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

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  // dup2 into the child's standard descriptor, which drops close-on-exec.
  void connect(int fd, int standard_fd) {
    if (const int rc = ::posix_spawn_file_actions_adddup2(&actions_, fd, standard_fd); rc != 0) {
      throw_os_error(rc, "failed to prepare the child's standard streams");
    }
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts with SIGPIPE at its default action and no blocked signals,
// whatever the runner set for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t mask;
    sigemptyset(&mask);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setsigmask(&attributes_, &mask);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

// Anonymous memory in a mapping of its own: released, it goes back to the
// system at once, where memory from malloc may stay with the process.
class MappedBytes {
 public:
  explicit MappedBytes(std::size_t size)
      : data_(static_cast<char*>(
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))),
        size_(size) {
    if (data_ == MAP_FAILED) throw std::bad_alloc();
  }
  MappedBytes(MappedBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedBytes& operator=(MappedBytes&&) = delete;
  ~MappedBytes() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t size_;
};

// Asks for huge pages on the whole pages of [data, data + size). The first
// touch of fresh memory costs a page fault per page, and for hundreds of
// megabytes those faults cost more than the copying. Advice only: without
// transparent huge pages nothing changes.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  if (size < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + size) / page * page;
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// One stream's bytes, read into chunks that never move: a full chunk is
// followed by a larger one instead of being copied into it. At the end the
// chunks are copied once into a string of the exact size, each released as
// soon as it is copied, so the peak is the output plus one chunk.
class ChunkedBuffer {
 public:
  std::span<char> spare() {
    if (chunks_.empty() || filled_ == chunks_.back().size()) add_chunk();
    return {chunks_.back().data() + filled_, chunks_.back().size() - filled_};
  }
  void commit(std::size_t count) {
    filled_ += count;
    total_ += count;
  }
  std::string take() {
    std::string bytes;
    bytes.reserve(total_);
    advise_huge_pages(bytes.data(), total_);
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      const MappedBytes chunk = std::move(chunks_[i]);
      bytes.append(chunk.data(), i + 1 == chunks_.size() ? filled_ : chunk.size());
    }
    chunks_.clear();
    return bytes;
  }

 private:
  static constexpr std::size_t kFirstChunk = 64 * 1024;  // what a pipe holds
  static constexpr std::size_t kLargestChunk = 8 * 1024 * 1024;

  void add_chunk() {
    const std::size_t size =
        chunks_.empty() ? kFirstChunk : std::min(chunks_.back().size() * 2, kLargestChunk);
    chunks_.emplace_back(size);
    advise_huge_pages(chunks_.back().data(), size);
    filled_ = 0;
  }

  std::vector<MappedBytes> chunks_;
  std::size_t filled_ = 0;  // bytes in the last chunk
  std::size_t total_ = 0;
};

std::string read_to_end(const UniqueFd& fd) {
  ChunkedBuffer buffer;
  for (;;) {
    const std::span<char> spare = buffer.spare();
    const ssize_t count = ::read(fd.get(), spare.data(), spare.size());
    if (count > 0) {
      buffer.commit(static_cast<std::size_t>(count));
    } else if (count == 0) {
      return buffer.take();
    } else if (errno != EINTR) {
      return {};
    }
  }
}

// Writes until done or until the child stops reading, then closes the pipe so
// the child sees end of input.
void write_then_close(UniqueFd fd, std::string_view bytes) {
  // A write to a pipe nobody reads raises SIGPIPE in the writing thread. Blocked
  // here, it stays pending on this thread, dies with it, and write fails with
  // EPIPE instead of ending the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd.get(), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

ExitStatus wait_for(pid_t pid, const std::string& program) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw_os_error(errno, "failed to wait for " + runner::quote_literal(program));
  }
  if (WIFSIGNALED(status)) return ExitStatus::killed_by(WTERMSIG(status));
  return ExitStatus::exited(static_cast<std::uint32_t>(WEXITSTATUS(status)));
}

}  // namespace

ToolOutput run_child(const ChildLaunch& launch) {
  Pipe input = make_pipe();
  Pipe output = make_pipe();
  Pipe errors = make_pipe();
  const pid_t pid =
      spawn(launch, input.read_end.get(), output.write_end.get(), errors.write_end.get());
  // The child has its own copies now. While we keep ours, the readers would
  // never see end of file.
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();

  ToolOutput result;
  std::jthread stdout_reader([&] { result.stdout_bytes = read_to_end(output.read_end); });
  std::jthread stderr_reader([&] { result.stderr_bytes = read_to_end(errors.read_end); });
  std::jthread writer(write_then_close, std::move(input.write_end), launch.input);
  writer.join();
  result.status = wait_for(pid, launch.program);
  stdout_reader.join();
  stderr_reader.join();
  return result;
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
