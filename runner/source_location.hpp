// The source position of a failed check.
//
// One class with one layout whatever the compiler, so that the installed
// library built by one compiler links into programs built by another: a
// `fail(std::string, SourceLocation)` is then the same symbol for both.
// clang fills it from its builtins; g++ has no __builtin_COLUMN, so there
// std::source_location, taken at the same call site, fills it.
#pragma once

#if !__has_builtin(__builtin_COLUMN)
#include <source_location>
#endif

namespace runner {

class SourceLocation {
 public:
#if __has_builtin(__builtin_COLUMN)
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    return SourceLocation(file, line, column);
  }
#else
  static constexpr SourceLocation current(
      std::source_location where = std::source_location::current()) noexcept {
    return SourceLocation(where.file_name(), where.line(), where.column());
  }
#endif

  constexpr SourceLocation() noexcept = default;
  constexpr SourceLocation(const char* file, unsigned line, unsigned column) noexcept
      : file_(file), line_(line), column_(column) {}

  constexpr const char* file_name() const noexcept {
    return file_;
  }
  constexpr unsigned line() const noexcept {
    return line_;
  }
  constexpr unsigned column() const noexcept {
    return column_;
  }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};

}  // namespace runner
