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

}  // namespace runner
