#include "runner/stop_handlers.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace runner {
namespace {

std::mutex handlers_mutex;
std::vector<StopHandler>& handlers() {
  static std::vector<StopHandler> registered;
  return registered;
}
std::atomic<bool> stopped{false};

}  // namespace

void add_stop_handler(StopHandler handler) {
  const std::lock_guard lock(handlers_mutex);
  handlers().push_back(handler);
}

void run_stop_handlers() noexcept {
  if (stopped.exchange(true)) return;
  std::vector<StopHandler> to_run;
  {
    const std::lock_guard lock(handlers_mutex);
    to_run = handlers();
  }
  for (auto it = to_run.rbegin(); it != to_run.rend(); ++it) (*it)();
}

}  // namespace runner
