/*
 * Turns the calling thread's return addresses into text, looking up each symbol with dladdr and
 * demangling its name where possible.
 */
#include "runner/backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace runner {
namespace {

std::string demangle(const char* symbol) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free. A plain C name such as
  // "main" does not demangle and is returned as it stands.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

}  // namespace

std::string capture_backtrace(BacktraceStyle style, int skip) {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::string text = "stack backtrace:\n";
  int shown = 0;
  // At most 128 frames are captured; a `skip` at or beyond `count` leaves just the heading and,
  // for Short, the note.
  for (int i = skip; i < count; ++i) {
    Dl_info info{};
    const bool known = ::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr;
    if (!known && style == BacktraceStyle::Short) continue;
    // Only frames that are shown take a number, so omitted ones leave no gaps.
    text += "  " + std::to_string(shown++) + ": ";
    if (known) {
      text += demangle(info.dli_sname);
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "%p", frames[i]);
      text += address;
    }
    if (style == BacktraceStyle::Full && info.dli_fname != nullptr) {
      text += "\n             in ";
      text += info.dli_fname;
    }
    text += '\n';
  }
  if (style == BacktraceStyle::Short) {
    text +=
        "note: Some details are omitted, run with `QOR_BACKTRACE=full` for a verbose "
        "backtrace.\n";
  }
  return text;
}

}  // namespace runner
