#include "runner/exec/worker_count.hpp"
#include "runner/exec/failure_text.hpp"

#include <sched.h>
#include <unistd.h>

#include <string>

#include "runner/abort.hpp"
#include "runner/base/decimal.hpp"
#include "runner/base/environment.hpp"

namespace runner {
namespace {

constexpr const char* kThreadsVariable = "QOR_TEST_THREADS";

std::size_t processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace

std::size_t worker_count(const RunOptions& options) {
  if (options.test_threads) return *options.test_threads;
  const auto value = env_text(kThreadsVariable);
  if (!value) return processor_count();
  const auto parsed = parse_decimal(*value);
  if (!parsed.value || *parsed.value == 0 || *parsed.value > SIZE_MAX) {
    fatal_stop(std::string(kThreadsVariable) + " is `" + *value +
               "`, should be a positive integer.");
  }
  return static_cast<std::size_t>(*parsed.value);
}

}  // namespace runner
