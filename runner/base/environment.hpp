// Reads of the process environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace runner {

struct ProcessEnvironment;

// Reads environment variables for the settings: the process environment in
// the program (env_text), a table in tests.
class EnvLookup {
 public:
  using Read = std::function<std::optional<std::string>(const char* name)>;

  // Reads through `read`, which gives a variable's bytes when it is set.
  explicit EnvLookup(Read read) : read_(std::move(read)) {}
  // Reads the process environment; implicit, so that env_text is a lookup.
  EnvLookup(ProcessEnvironment);

  // The variable's value when it is set and is valid UTF-8 ("present");
  // otherwise nothing. What most settings read.
  std::optional<std::string> operator()(const char* name) const;

  // The variable's bytes when it is set, UTF-8 or not: for a variable that
  // any non-empty value switches on (NO_COLOR).
  std::optional<std::string> bytes(const char* name) const { return read_(name); }

 private:
  Read read_;
};

// The process environment: `env_text(name)` gives a variable's value when
// it is set and is valid UTF-8, and env_text stands for the EnvLookup that
// reads it.
struct ProcessEnvironment {
  std::optional<std::string> operator()(const char* name) const;
};
inline constexpr ProcessEnvironment env_text{};

// Whether the variable is set at all, whatever its bytes.
bool env_is_set(const char* name);

}  // namespace runner
