/*
 * Checks that the environment lock keeps threads apart while held and comes free when its holder's
 * scope ends, normally or by an exception. The tests take it through acquire and leave the release
 * to the hold's destructor.
 */
#include "tests/support/scenario/env_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using support::EnvLock;

TEST(EnvLock, HoldIsReleasedAtEndOfScope) {
  { const EnvLock::Hold hold = EnvLock::acquire(); }
  bool acquired_elsewhere = false;
  // The join comes before the flag is read, so a plain bool is enough.
  std::thread([&] { acquired_elsewhere = EnvLock::acquire().owns_lock(); }).join();
  EXPECT_TRUE(acquired_elsewhere);
}

TEST(EnvLock, HolderThatFailedLeavesTheLockUsable) {
  std::thread([] {
    try {
      const EnvLock::Hold hold = EnvLock::acquire();
      throw std::runtime_error("scenario failed");
    } catch (const std::runtime_error&) {
    }
  }).join();
  const EnvLock::Hold hold = EnvLock::acquire();
  EXPECT_TRUE(hold.owns_lock());
}

TEST(EnvLock, HoldersNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const EnvLock::Hold hold = EnvLock::acquire();
        // A count other than 0 before the add means another thread is still between its add and
        // its subtract; the yield below widens that window.
        if (inside.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
}

}  // namespace
