#include "tests/support/scenario/env_lock.hpp"

#include "runner/not_timed.hpp"

namespace support {
namespace {

// Ready before any scenario thread starts; std::mutex cannot be poisoned.
constinit std::mutex env_mutex;

}  // namespace

EnvLock::Hold EnvLock::acquire() {
  // Waiting for another scenario is not this scenario's time.
  const runner::NotTimed waiting;
  return Hold(env_mutex);
}

}  // namespace support
