// Clean-up that must happen when a run stops before its tests have ended.
//
// A run can stop early: by a signal (SIGINT, SIGTERM, SIGHUP), by
// --fail-fast, by an input/output error of the report, by a fatal stop of the
// runner or at std::terminate. Test bodies still running at that moment are
// abandoned, and their scope guards never run. Code that owns outside
// resources (child processes, scratch directories) registers a handler here,
// and the runner calls every handler before the process ends.
#pragma once

namespace runner {

using StopHandler = void (*)() noexcept;

// Registers `handler`. Thread-safe; a handler registered twice runs twice.
void add_stop_handler(StopHandler handler);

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
