#include "runner/exec/stop_handlers.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "runner/base/stop_handler_list.hpp"

namespace runner {
namespace {

enum class Stage { Waiting, Running, Done };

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
  const std::vector<StopHandler> to_run = registered_stop_handlers();
  for (auto it = to_run.rbegin(); it != to_run.rend(); ++it) (*it)();
  return true;
}

}  // namespace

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
