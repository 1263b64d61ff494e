/*
 * Takes the requested thread count as given, else counts processors.
 */
#include "runner/exec/worker_count.hpp"

#include <sched.h>
#include <unistd.h>

namespace runner {
namespace {

std::size_t processor_count() {
  cpu_set_t set;
  // Honours a CPU affinity limit: a process pinned to 2 of 8 processors gets 2. If the call fails,
  // the online count serves, or else 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace

std::size_t worker_count(const RunOptions& options) {
  return options.test_threads ? *options.test_threads : processor_count();
}

}  // namespace runner
