/*
 * Keeps one process-wide handler list under a mutex; callers iterate over a copy without holding
 * it.
 */
#include "runner/base/stop_handler_list.hpp"

#include <mutex>

namespace runner {
namespace {

std::mutex handlers_mutex;
std::vector<StopHandler>& handlers() {
  // Built on first use, so registration during static initialization works.
  static std::vector<StopHandler> registered;
  return registered;
}

}  // namespace

void add_stop_handler(StopHandler handler) {
  const std::lock_guard lock(handlers_mutex);
  handlers().push_back(handler);
}

std::vector<StopHandler> registered_stop_handlers() {
  const std::lock_guard lock(handlers_mutex);
  return handlers();
}

}  // namespace runner
