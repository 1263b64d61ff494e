// Per-thread capture of a test body's console output.
//
// The body's print operations are std::cout, std::cerr and std::clog. Once
// `install_print_redirection` has run, their writes go to the calling thread's
// capture buffer when it has one, and straight to file descriptor 1 (cout) or
// 2 (cerr, clog) otherwise. C stdio and raw descriptor writes are not
// captured.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace runner {

// The bytes one test wrote. Threads that the body starts share it, hence the
// lock.
class CaptureBuffer {
 public:
  void append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    bytes_.append(bytes);
  }
  // Takes `bytes` over without a copy when nothing was written before.
  void append(std::string&& bytes) {
    std::lock_guard lock(mutex_);
    if (bytes_.empty()) {
      bytes_ = std::move(bytes);
    } else {
      bytes_.append(bytes);
    }
  }
  std::string take() {
    std::lock_guard lock(mutex_);
    return std::exchange(bytes_, {});
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
};

// The calling thread's capture, or null.
std::shared_ptr<CaptureBuffer> current_capture();
void set_current_capture(std::shared_ptr<CaptureBuffer> capture);

// Routes std::cout, std::cerr and std::clog through the per-thread capture.
// Idempotent; called by the runner before any test starts.
void install_print_redirection();

// Whether threads started through `spawn` inherit their starter's capture
// (true during a captured run).
void set_capture_inheritance(bool on);
bool capture_inheritance();

class TestState;

// What a thread started through `spawn` takes over from the thread that
// started it: the output capture (while inheritance is on) and the test it
// works for.
struct SpawnTies {
  std::shared_ptr<CaptureBuffer> capture;
  std::shared_ptr<TestState> test;
};
SpawnTies current_spawn_ties();
void enter_spawned_thread(SpawnTies ties);

// Called while handling what escaped a spawned thread's function: writes the
// failure text (unless the abort wrote it) and records the abort against the
// test, which then fails; a skip, which only the test's own thread may do,
// fails it too. Outside a test, and for a thread's own end
// (pthread_exit, cancellation), the exception goes on.
void contain_spawned_abort();

// Starts a thread that shares the starting thread's capture, so that what it
// prints lands in the same test's output, and whose abort fails that test
// instead of ending the program.
template <class F>
std::thread spawn(F&& function) {
  return std::thread([ties = current_spawn_ties(), function = std::forward<F>(function)]() mutable {
    enter_spawned_thread(std::move(ties));
    try {
      function();
    } catch (...) {
      contain_spawned_abort();
    }
  });
}

}  // namespace runner
