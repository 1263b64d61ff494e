/*
 * Builds the text for a failure and delivers it to the calling thread's capture, or to standard
 * error when it has none. write_failure_text and both forms of fatal_stop go through
 * write_failure_text_with, which holds one lock while it builds and delivers. The backtrace mode
 * is shared by the run, while the kept copy of a text belongs to its thread.
 */
#include "runner/exec/failure_text.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "runner/base/file.hpp"
#include "runner/exec/backtrace.hpp"
#include "runner/exec/print_capture.hpp"
#include "runner/exec/stop_handlers.hpp"
#include "runner/exec/thread_name.hpp"

namespace runner {
namespace {

std::atomic<BacktraceMode> run_backtrace_mode{BacktraceMode::Off};

// One failure text at a time, and the note only with the first of them.
constinit std::mutex failure_text_mutex;
constinit bool first_failure_seen = false;

thread_local bool keeps_texts = false;
thread_local std::string kept_text;

// Reads first_failure_seen, so the caller must hold failure_text_mutex. With backtraces off, the
// first text of the process carries the note and later ones get nothing.
std::string backtrace_part(BacktraceMode mode) {
  if (mode == BacktraceMode::Off) {
    if (first_failure_seen) return {};
    return std::string("note: run with `") + backtrace_variable +
           "=1` environment variable to display a backtrace\n";
  }
  return capture_backtrace(mode == BacktraceMode::Full ? BacktraceStyle::Full
                                                       : BacktraceStyle::Short);
}

void write_failure_text_with(std::string_view message, std::string_view location,
                             BacktraceMode mode) {
  // Held until the text is delivered, so texts of threads failing together do not mix on standard
  // error.
  std::lock_guard lock(failure_text_mutex);
  const std::string backtrace = backtrace_part(mode);
  std::string text;
  // The exact size: growing would copy a message of hundreds of megabytes.
  text.reserve(512 + location.size() + message.size() + backtrace.size());
  text += "\nthread '";
  text += current_thread_name();
  text += "' (";
  text += std::to_string(current_thread_id());
  text += ") panicked at ";
  text += location;
  text += ":\n";
  text += message;
  text += '\n';
  text += backtrace;
  first_failure_seen = true;

  if (auto capture = current_capture()) {
    // Copied before the move below empties the string.
    if (keeps_texts) kept_text = text;
    capture->append(std::move(text));
    return;
  }
  // An older kept text would otherwise be taken for this failure's, which has gone to standard
  // error.
  kept_text.clear();
  try {
    write_all(STDERR_FILENO, text);
  } catch (const std::system_error&) {
    // Nowhere left to report to.
  }
}

}  // namespace

void set_backtrace_mode(BacktraceMode mode) {
  run_backtrace_mode.store(mode);
}

std::string format_location(const SourceLocation& location) {
  return std::string(location.file_name()) + ":" + std::to_string(location.line()) + ":" +
         std::to_string(location.column());
}

void write_failure_text(std::string_view message, std::string_view location) {
  write_failure_text_with(message, location, run_backtrace_mode.load());
}

void keep_failure_texts() {
  keeps_texts = true;
}

std::string take_kept_failure_text() {
  return std::exchange(kept_text, {});
}

void fatal_stop(std::string_view message, SourceLocation location) {
  fatal_stop(message, run_backtrace_mode.load(), location);
}

void fatal_stop(std::string_view message, BacktraceMode mode, SourceLocation location) {
  write_failure_text_with(message, format_location(location), mode);
  // Test threads may still run: release what they hold outside the process,
  // and end without running static destructors.
  run_stop_handlers();
  std::_Exit(101);
}

}  // namespace runner
