#include "runner/exec/backtrace.hpp"

#include <sys/auxv.h>
#include <unistd.h>

#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "runner/base/os_error.hpp"

// libbacktrace, as its backtrace.h declares it. The header ships in GCC's own
// include directory, which other compilers do not search.
extern "C" {
struct backtrace_state;
using backtrace_error_callback = void (*)(void* data, const char* message, int error_number);
using backtrace_full_callback = int (*)(void* data, std::uintptr_t pc, const char* file, int line,
                                        const char* function);
using backtrace_syminfo_callback = void (*)(void* data, std::uintptr_t pc, const char* symbol,
                                            std::uintptr_t value, std::uintptr_t size);
backtrace_state* backtrace_create_state(const char* file, int threaded,
                                        backtrace_error_callback on_error, void* data);
int backtrace_pcinfo(backtrace_state* state, std::uintptr_t pc, backtrace_full_callback callback,
                     backtrace_error_callback on_error, void* data);
int backtrace_syminfo(backtrace_state* state, std::uintptr_t pc,
                      backtrace_syminfo_callback callback, backtrace_error_callback on_error,
                      void* data);
}

namespace runner {
namespace {

struct Frame {
  const void* address;
  std::string name;
  std::string file;
  std::size_t line;
};

// What one lookup found, and why it found nothing when it failed.
struct Lookup {
  std::string name;
  std::string file;
  int line = 0;
  std::string error;
};

void note_error(void* data, const char* message, int error_number) {
  std::string& error = static_cast<Lookup*>(data)->error;
  error = message;
  if (error_number > 0) error += ": " + describe_os_error(error_number);
}

// Called once per function at the address, innermost inlined one first: the
// last call names the function the address lies in.
int note_position(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  Lookup& lookup = *static_cast<Lookup*>(data);
  if (file != nullptr) lookup.file = file;
  if (function != nullptr) lookup.name = function;
  lookup.line = line;
  return 0;
}

void note_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) static_cast<Lookup*>(data)->name = symbol;
}

void ignore_error(void*, const char*, int) {}

// The program's file. libbacktrace finds it through /proc; where /proc is
// missing, the path the program was started by stands in (the runner never
// changes its working directory).
const char* program_file() {
  if (::access("/proc/self/exe", R_OK) == 0) return "/proc/self/exe";
  return reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
}

// One state for the process: it reads the debug information once, and
// libbacktrace lets threads share it.
backtrace_state* shared_state() {
  static backtrace_state* const state =
      backtrace_create_state(program_file(), 1, ignore_error, nullptr);
  return state;
}

// The name as the symbol table gives it (qualified, with its parameters),
// else as the debug information does; the position from the latter.
Lookup look_up(const void* address) {
  Lookup lookup;
  backtrace_state* const state = shared_state();
  if (state == nullptr) {
    lookup.error = "no memory for the debug information";
    return lookup;
  }
  const auto pc = reinterpret_cast<std::uintptr_t>(address);
  backtrace_syminfo(state, pc, note_symbol, note_error, &lookup);
  const std::string symbol = lookup.name;
  backtrace_pcinfo(state, pc, note_position, note_error, &lookup);
  if (!symbol.empty()) lookup.name = symbol;
  if (!lookup.name.empty()) lookup.name = boost::core::demangle(lookup.name.c_str());
  return lookup;
}

// The debug information joins a file's path to its compilation directory,
// which the build records as ".".
std::string without_dot_directory(const std::string& path) {
  return path.starts_with("./") ? path.substr(2) : path;
}

// A return address points just past its call, which after a call to a
// [[noreturn]] function is already the next function: name the call itself.
// A frame that cannot be named leaves why in `error`.
Frame describe(const boost::stacktrace::frame& frame, std::string& error) {
  Lookup call = look_up(static_cast<const char*>(frame.address()) - 1);
  if (call.name.empty()) {
    error = call.error.empty() ? "no symbol table or debug information covers them" : call.error;
  }
  return {frame.address(), std::move(call.name), without_dot_directory(call.file),
          static_cast<std::size_t>(call.line)};
}

bool is_runner_frame(const Frame& frame) {
  return frame.name.rfind("runner::", 0) == 0;
}

// The frames of the code under test: past the runner's innermost frames (and
// the trace library's own before them), up to the runner's next frame.
std::vector<Frame> frames_under_test(const std::vector<Frame>& frames) {
  auto begin = frames.begin();
  while (begin != frames.end() && !is_runner_frame(*begin)) ++begin;
  while (begin != frames.end() && is_runner_frame(*begin)) ++begin;
  auto end = begin;
  while (end != frames.end() && !is_runner_frame(*end)) ++end;
  return {begin, end};
}

std::string render(const Frame& frame, std::size_t index, BacktraceStyle style) {
  std::string text = "  " + std::to_string(index) + ": ";
  if (style == BacktraceStyle::Full) {
    char address[32];
    std::snprintf(address, sizeof address, "%p - ", frame.address);
    text += address;
  }
  text += frame.name.empty() ? "<unknown>" : frame.name;
  if (!frame.file.empty()) {
    text += "\n             at " + frame.file + ":" + std::to_string(frame.line);
  }
  return text + '\n';
}

}  // namespace

std::string capture_backtrace(BacktraceStyle style) {
  std::vector<Frame> frames;
  std::string error;  // why the frames without a name have none
  for (const auto& frame : boost::stacktrace::stacktrace())
    frames.push_back(describe(frame, error));
  if (style == BacktraceStyle::Short) frames = frames_under_test(frames);

  std::string text = "stack backtrace:\n";
  // Unnamed frames hide the code under test from the short trace: say why.
  if (!error.empty()) text += "note: some frames cannot be named: " + error + "\n";
  for (std::size_t i = 0; i < frames.size(); ++i) text += render(frames[i], i, style);
  if (style == BacktraceStyle::Short) {
    text +=
        "note: Some details are omitted, run with `QOR_BACKTRACE=full` for a verbose "
        "backtrace.\n";
  }
  return text;
}

}  // namespace runner
