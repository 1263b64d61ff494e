#include "runner/exec/stop_signals.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <utility>

#include "runner/exec/stop_handlers.hpp"
#include "runner/exec/thread_name.hpp"

namespace runner {
namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

// The one listener, if any, and the signal handed to it.
std::mutex listener_mutex;
std::function<void(int)> listener;
int handed_over = 0;

// Hands `signal` to the listener; false when none listens.
bool hand_over(int signal) {
  const std::lock_guard lock(listener_mutex);
  if (!listener) return false;
  handed_over = signal;
  listener(signal);
  return true;
}

// Waits up to the bound for the listener to end the process; a second
// signal cuts the wait short.
void wait_for_listener(const sigset_t& watched) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + kStopFinishingBound;
  for (;;) {
    const auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
    if (left <= nanoseconds::zero()) return;
    const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                        static_cast<long>(left.count() % 1000000000)};
    if (::sigtimedwait(&watched, nullptr, &wait) >= 0 || errno != EINTR) return;
  }
}

bool at_default_action(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

// The destructor wakes the waiting thread with a signal queued to that thread
// from this process, carrying the object's address; anything else is a
// request to stop.
bool is_wake_up(const siginfo_t& info, const void* self) {
  return info.si_code == SI_QUEUE && info.si_pid == ::getpid() && info.si_value.sival_ptr == self;
}

}  // namespace

StopSignals::StopSignals() {
  sigemptyset(&watched_);
  for (const int signal : kStopSignals) {
    if (!at_default_action(signal)) continue;
    sigaddset(&watched_, signal);
    wake_signal_ = signal;
  }
  if (wake_signal_ == 0) return;
  ::pthread_sigmask(SIG_BLOCK, &watched_, &previous_mask_);
  waiting_ = ::pthread_create(&thread_, nullptr, wait_for_signal, this) == 0;
  if (!waiting_) ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

StopSignals::~StopSignals() {
  if (!waiting_) return;
  sigval self{};
  self.sival_ptr = this;
  ::pthread_sigqueue(thread_, wake_signal_, self);
  ::pthread_join(thread_, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void* StopSignals::wait_for_signal(void* self) {
  set_current_thread_name("stop-signals");
  const sigset_t& watched = static_cast<StopSignals*>(self)->watched_;
  for (;;) {
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&watched, &info);
    if (signal < 0) continue;  // interrupted
    if (is_wake_up(info, self)) return nullptr;
    if (hand_over(signal)) {
      wait_for_listener(watched);
    }
    stop_by_signal(signal);
  }
}

StopListening::StopListening(std::function<void(int signal)> on_stop) {
  const std::lock_guard lock(listener_mutex);
  listener = std::move(on_stop);
  handed_over = 0;
}

StopListening::~StopListening() {
  end();
}

void StopListening::end() noexcept {
  int signal = 0;
  {
    const std::lock_guard lock(listener_mutex);
    listener = nullptr;
    signal = std::exchange(handed_over, 0);
  }
  if (signal != 0) stop_by_signal(signal);
}

}  // namespace runner
