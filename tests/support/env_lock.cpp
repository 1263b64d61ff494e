#include "tests/support/env_lock.hpp"

namespace support {
namespace {

// Ready before any scenario thread starts; std::mutex cannot be poisoned.
constinit std::mutex env_mutex;

}  // namespace

EnvLock::Hold EnvLock::acquire() {
  return Hold(env_mutex);
}

}  // namespace support
