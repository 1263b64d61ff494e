/*
 * Runs the registered handlers once per process, newest first. The first thread to move the stage
 * out of Waiting runs them; others block until it is Done.
 */
#include "runner/stop_handlers.hpp"

#include <atomic>
#include <mutex>
#include <vector>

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

}  // namespace

void add_stop_handler(StopHandler handler) {
  const std::lock_guard lock(handlers_mutex);
  handlers().push_back(handler);
}

void run_stop_handlers() noexcept {
  // A handler that calls this again returns here; waiting would deadlock its own thread.
  if (running_here) return;
  Stage expected = Stage::Waiting;
  if (!stage.compare_exchange_strong(expected, Stage::Running)) {
    stage.wait(Stage::Running);
    return;
  }
  running_here = true;
  std::vector<StopHandler> to_run;
  {
    // Copied so that a handler may register another without deadlock, though that one is not run.
    const std::lock_guard lock(handlers_mutex);
    to_run = handlers();
  }
  for (auto it = to_run.rbegin(); it != to_run.rend(); ++it) (*it)();
  stage.store(Stage::Done);
  stage.notify_all();
}

}  // namespace runner
