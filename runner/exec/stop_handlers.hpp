// Calling the stop handlers (stop_handlers.hpp) when a run stops early.
#pragma once

namespace runner {

// Calls every registered handler, the latest registered first. Only the first
// call in a process runs them. A later call from another thread waits until
// they have run, so that no way of ending the process cuts the clean-up
// short; a call from within a handler returns at once. Thread-safe.
void run_stop_handlers() noexcept;

// Calls the handlers as run_stop_handlers does, then ends the process by
// `signal` at its default action. Calls of run_stop_handlers on other threads
// meanwhile never return: the process ends by the signal, not by the exit
// another thread was on its way to.
[[noreturn]] void stop_by_signal(int signal) noexcept;

}  // namespace runner
