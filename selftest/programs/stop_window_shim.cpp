// A preloaded library that makes a stop at the start of a run certain to
// meet a start still under way. In auto_pick_integration alone (a tool
// started by it inherits the library and is left alone):
//
//   STOP_WINDOW_DIR  where to create the file "open" when the moment has
//                    come to send the stop signal, and to append the pid of
//                    every program the run starts to the file "spawned"
//   STOP_WINDOW_AT   "run-start": the moment the run begins waiting for stop
//                    signals, and every program start is held until the
//                    stop has run its handlers; "tool-start": the first
//                    start of a tool, before anything of it is recorded,
//                    whose thread is held until then
//
// When the stop has run its handlers and raises the signal to end the
// process, the held threads are let go and the end waits until a program the
// run started has ended, or a second has passed: a run that still starts a
// tool after its stop began does so in that second, and has the time to
// kill it while the process lives, however loaded the machine.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex mutex;
std::condition_variable changed;
bool released = false;
pid_t spawned = 0;  // the last program the run started

bool in_the_runner() {
  return std::strcmp(program_invocation_short_name, "auto_pick_integration") == 0;
}

bool window_at(const char* moment) {
  const char* at = std::getenv("STOP_WINDOW_AT");
  return in_the_runner() && at != nullptr && std::strcmp(at, moment) == 0;
}

void hold_until_released() {
  std::unique_lock lock(mutex);
  changed.wait(lock, [] { return released; });
}

void append(const char* name, const std::string& text) {
  const char* dir = std::getenv("STOP_WINDOW_DIR");
  if (dir == nullptr) return;
  const std::string path = std::string(dir) + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int sigwaitinfo(const sigset_t* set, siginfo_t* info) {
  static const auto real = next<int (*)(const sigset_t*, siginfo_t*)>("sigwaitinfo");
  static bool opened = false;
  if (!opened && window_at("run-start")) {
    opened = true;
    append("open", "");
  }
  return real(set, info);
}

extern "C" int eventfd(unsigned int initial, int flags) {
  static const auto real = next<int (*)(unsigned int, int)>("eventfd");
  static std::once_flag held;
  if (window_at("tool-start")) {
    std::call_once(held, [] {
      append("open", "");
      hold_until_released();
    });
  }
  return real(initial, flags);
}

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[],
                           char* const envp[]) {
  static const auto real =
      next<int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                   char* const[], char* const[])>("posix_spawn");
  if (window_at("run-start")) hold_until_released();
  const int result = real(pid, path, actions, attributes, argv, envp);
  if (result == 0 && in_the_runner()) {
    append("spawned", std::to_string(*pid) + "\n");
    {
      const std::lock_guard lock(mutex);
      spawned = *pid;
    }
    changed.notify_all();
  }
  return result;
}

extern "C" int raise(int signal) {
  static const auto real = next<int (*)(int)>("raise");
  if (in_the_runner()) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    pid_t started = 0;
    {
      std::unique_lock lock(mutex);
      released = true;
      changed.notify_all();
      changed.wait_until(lock, limit, [] { return spawned != 0; });
      started = spawned;
    }
    // Ended, and left for its parent to reap: the run's own kill got to it.
    siginfo_t info{};
    while (started != 0 && std::chrono::steady_clock::now() < limit &&
           ::waitid(P_PID, static_cast<id_t>(started), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0) {
      ::usleep(1000);
    }
  }
  return real(signal);
}
