// Per-thread capture of a test body's console output.
//
// Once `install_print_redirection` has run, writes to std::cout, std::cerr
// and std::clog go to the calling thread's capture buffer when it has one,
// and straight to file descriptor 1 (cout) or 2 (cerr, clog) otherwise.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

}  // namespace runner
