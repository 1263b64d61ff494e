// SIGINT, SIGTERM and SIGHUP end a run through the stop handlers.
//
// The signals are blocked in every thread and taken by a thread of their own
// with sigwaitinfo, so nothing runs in a signal handler: that thread calls the
// stop handlers, then ends the process by the same signal at its default
// action, so that the parent sees which signal ended the run. A signal that is
// ignored or handled when the run starts is left as it is.
//
// While a StopListening exists, the signal is first handed to it, so that
// the run can finish its reports; the listener then ends the process by the
// signal itself. Should it not within kStopFinishingBound, or should a second
// signal come, the waiting thread ends the process as above.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <functional>

namespace runner {

class StopSignals {
 public:
  // Blocks the signals in the calling thread, to be inherited by every thread
  // started later, and starts the thread that waits for them. Without that
  // thread (the system refused it) the signals stay as they were.
  StopSignals();
  // Stops the waiting thread and restores the calling thread's signal mask:
  // a signal that arrived meanwhile then ends the process the default way.
  ~StopSignals();

  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static void* wait_for_signal(void* self);

  sigset_t watched_;
  sigset_t previous_mask_;
  int wake_signal_ = 0;  // one of watched_, none when nothing is watched
  pthread_t thread_{};
  bool waiting_ = false;
};

inline constexpr std::chrono::seconds kStopFinishingBound{2};

class StopListening {
 public:
  // Hands a stop signal to `on_stop`, on the waiting thread: it must return
  // at once (wake the run, say). When the process ends without the listener,
  // the stop handlers alone release what the run holds.
  explicit StopListening(std::function<void(int signal)> on_stop);
  // Ends the process by the signal handed over, if any (see end()).
  ~StopListening();

  StopListening(const StopListening&) = delete;
  StopListening& operator=(const StopListening&) = delete;

  // Stops listening; when a signal was handed over, runs the stop handlers
  // and ends the process by it (stop_by_signal).
  void end() noexcept;
};

}  // namespace runner
