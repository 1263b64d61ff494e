// A helper thread that outlives the test that started it: one test starts it
// waiting for its release, a later one releases it and waits for its end.
// Neither the thread nor its release is ever destroyed, so a helper whose
// release never comes still waits as the program ends.
#pragma once

#include <future>
#include <thread>

namespace selftest {

inline std::promise<void>& release_late_helper() {
  static auto* release = new std::promise<void>;
  return *release;
}

inline std::thread& late_helper() {
  static auto* helper = new std::thread;
  return *helper;
}

}  // namespace selftest
