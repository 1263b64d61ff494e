#include "runner/exec/stop_handlers.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runner/stop_handlers.hpp"

namespace runner {
namespace {

enum class Stage { Waiting, Running, Done };

std::mutex handlers_mutex;
std::vector<StopHandler>& handlers() {
  static std::vector<StopHandler> registered;
  return registered;
}
std::atomic<Stage> stage{Stage::Waiting};
thread_local bool running_here = false;

// Runs the handlers when no call has yet; true when this call ran them and
// the stage is still Running. Otherwise waits until another thread's call
// is done.
bool run_handlers_once() noexcept {
  if (running_here) return false;
  Stage expected = Stage::Waiting;
  if (!stage.compare_exchange_strong(expected, Stage::Running)) {
    stage.wait(Stage::Running);
    return false;
  }
  running_here = true;
  std::vector<StopHandler> to_run;
  {
    const std::lock_guard lock(handlers_mutex);
    to_run = handlers();
  }
  for (auto it = to_run.rbegin(); it != to_run.rend(); ++it) (*it)();
  return true;
}

}  // namespace

void add_stop_handler(StopHandler handler) {
  const std::lock_guard lock(handlers_mutex);
  handlers().push_back(handler);
}

void run_stop_handlers() noexcept {
  if (!run_handlers_once()) return;
  stage.store(Stage::Done);
  stage.notify_all();
}

void stop_by_signal(int signal) noexcept {
  // The stage stays Running when this call ran the handlers: other callers
  // wait until the signal has ended the process.
  run_handlers_once();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Not reached for the stop signals: their default action ends the process.
  std::_Exit(128 + signal);
}

}  // namespace runner
