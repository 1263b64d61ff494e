// The failure text of an abort, as the report shows it: thread, id,
// location, message and the backtrace or its note; and the runner's own stop.
#pragma once

#include <string>
#include <string_view>

#include "runner/base/options.hpp"
#include "runner/source_location.hpp"

namespace runner {

// The variable that asks for stack traces, named by the note.
inline constexpr const char* backtrace_variable = "QOR_BACKTRACE";

// What the failure texts of the run carry; Off until the run sets it.
void set_backtrace_mode(BacktraceMode mode);

// Writes the failure text of an abort for the calling thread: to its capture
// buffer when it has one, else to standard error. Used by `fail` and by the
// runner for exceptions that escape a body.
void write_failure_text(std::string_view message, std::string_view location);

// Makes write_failure_text keep, on the calling thread, a copy of the last
// text it wrote into a capture buffer. For threads a body spawned: their test
// may be reported before their abort reaches the end of the thread.
void keep_failure_texts();
// The text kept on this thread, emptied; empty when none was kept or the text
// went to standard error.
std::string take_kept_failure_text();

// Writes the main thread's failure text for `message` to standard error and
// ends the process with status 101. For stops of the runner itself.
[[noreturn]] void fatal_stop(std::string_view message,
                             SourceLocation location = SourceLocation::current());
// The same with `mode` in place of the run's: for a stop while the run's
// settings are still being read.
[[noreturn]] void fatal_stop(std::string_view message, BacktraceMode mode,
                             SourceLocation location = SourceLocation::current());

// "file:line:column" of a source location.
std::string format_location(const SourceLocation& location);

}  // namespace runner
