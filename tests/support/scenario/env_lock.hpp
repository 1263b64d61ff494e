// The one process-wide lock that keeps scenarios from overlapping: they all
// change the same process environment.
#pragma once

#include <mutex>

namespace support {

class EnvLock {
 public:
  // Releasing the hold (its end of scope) unlocks.
  using Hold = std::unique_lock<std::mutex>;

  // Blocks until the lock is free. A holder that failed released the lock
  // while its failure unwound, so the lock is always usable again.
  [[nodiscard]] static Hold acquire();
};

}  // namespace support
