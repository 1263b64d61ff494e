#include "runner/exec/stop_signals.hpp"

#include <unistd.h>

#include <array>

#include "runner/exec/thread_name.hpp"
#include "runner/stop_handlers.hpp"

namespace runner {
namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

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
    stop_by_signal(signal);
  }
}

}  // namespace runner
