#include "runner/exec/failure_text.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "runner/base/environment.hpp"
#include "runner/base/file.hpp"
#include "runner/capture.hpp"
#include "runner/exec/backtrace.hpp"
#include "runner/exec/thread_name.hpp"
#include "runner/stop_handlers.hpp"

namespace runner {
namespace {

constexpr const char* kBacktraceVariable = "QOR_BACKTRACE";

// One failure text at a time, and the note only with the first of them.
constinit std::mutex failure_text_mutex;
constinit bool first_abort_seen = false;

thread_local bool keeps_texts = false;
thread_local std::string kept_text;

std::string backtrace_part() {
  const auto setting = env_text(kBacktraceVariable);
  if (!setting || *setting == "0") {
    if (first_abort_seen) return {};
    return std::string("note: run with `") + kBacktraceVariable +
           "=1` environment variable to display a backtrace\n";
  }
  return capture_backtrace(*setting == "full" ? BacktraceStyle::Full : BacktraceStyle::Short);
}

}  // namespace

std::string format_location(const SourceLocation& location) {
  return std::string(location.file_name()) + ":" + std::to_string(location.line()) + ":" +
         std::to_string(location.column());
}

void write_failure_text(std::string_view message, std::string_view location) {
  std::lock_guard lock(failure_text_mutex);
  const std::string backtrace = backtrace_part();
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
  first_abort_seen = true;

  if (auto capture = current_capture()) {
    if (keeps_texts) kept_text = text;
    capture->append(std::move(text));
    return;
  }
  kept_text.clear();
  try {
    write_all(STDERR_FILENO, text);
  } catch (const std::system_error&) {
    // Nowhere left to report to.
  }
}

void keep_failure_texts() {
  keeps_texts = true;
}

std::string take_kept_failure_text() {
  return std::exchange(kept_text, {});
}

void fatal_stop(std::string_view message, SourceLocation location) {
  write_failure_text(message, format_location(location));
  // Test threads may still run: release what they hold outside the process,
  // and end without running static destructors.
  run_stop_handlers();
  std::_Exit(101);
}

}  // namespace runner
