/*
 * Runs another program to its end and hands back what it wrote to standard output and standard
 * error, along with its exit code or the signal that ended it. Three pipes replace the child's
 * standard streams, and one poll loop serves the parent's ends until all are closed. Only then is
 * the child reaped, so its output is complete when its status is read. System calls that fail
 * outright surface as std::system_error.
 */
#include "selftest/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace selftest {
namespace {

// Takes the error number as an argument because posix_spawn returns it instead of setting errno.
void check_posix(int rc, const char* what) {
  if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

void make_pipe(int fds[2]) {
  // Close-on-exec keeps the child from inheriting the parent's ends: holding a write end of its
  // own input, it would never read end of file. The dup2 copies made for descriptors 0 to 2 do not
  // carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
}

}  // namespace

std::map<std::string, std::string> clean_environment() {
  std::map<std::string, std::string> env;
  for (const char* name : {"PATH", "TMPDIR", "LANG"}) {
    // A variable that is unset here stays absent instead of becoming empty.
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& env, const std::string& input,
                          const std::optional<std::string>& argv0) {
  // A child that exits without reading its input must not end the test
  // program: writing to its closed pipe then fails with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> argv_storage;
  // Changes only the name the child sees as argv[0]; the file executed is still `program`.
  argv_storage.push_back(argv0.value_or(program));
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once the storage is complete, since growing the vector could move the
  // strings.
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_storage;
  // This is the child's whole environment, nothing is inherited: {"LANG", "C"} becomes "LANG=C".
  for (const auto& [k, v] : env) env_storage.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child gets SIGPIPE back at its default action.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the signal set above is ignored, and an ignored SIGPIPE would stay ignored
  // across the exec.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    check_posix(rc, "posix_spawn");
  }

  // Feed the input and drain both outputs together, so that no pipe fills up.
  ProgramResult result;
  std::size_t written = 0;
  int in_fd = in[1];
  if (input.empty()) {
    ::close(in_fd);
    // -1 marks an end as closed, which drops it from the poll set.
    in_fd = -1;
  }
  int out_fd = out[0];
  int err_fd = err[0];
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (int i = 0; i < n; ++i) {
      // Hang-ups and errors also show in revents, so the read or write below meets them and closes
      // the end.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t k = ::write(in_fd, input.data() + written, input.size() - written);
        if (k > 0) written += static_cast<std::size_t>(k);
        // A child that stopped reading counts as fully fed, so the pipe is closed and the loop can
        // finish.
        if (k < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
        if (written == input.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      int& fd = fds[i].fd == out_fd ? out_fd : err_fd;
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      const ssize_t k = ::read(fd, buffer, sizeof buffer);
      if (k > 0) {
        sink.append(buffer, static_cast<std::size_t>(k));
      } else if (k == 0 || errno != EINTR) {
        ::close(fd);
        fd = -1;
      }
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  // Just one of the two fields is set; the other keeps its initial value.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace selftest
