// The floor of a program that runs a tool and keeps its output: it starts the
// tool given as its arguments with the same three pipes as ToolCommand (input
// closed at once), reads both outputs on this one thread into a buffer it
// throws away, and exits with the tool's exit code.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int in[2], out[2], err[2];
  for (int* fds : {in, out, err}) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0) return 2;
  for (int fd : {in[0], in[1], out[1], err[1]}) ::close(fd);

  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  static char buffer[64 * 1024];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    for (pollfd& ready : fds) {
      if (ready.fd < 0 || ready.revents == 0) continue;
      const ssize_t n = ::read(ready.fd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) {
        ::close(ready.fd);
        ready.fd = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
