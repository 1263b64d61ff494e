// Reads of the process environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace runner {

// Reads an environment variable as text: env_text in the program, a table in
// tests.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The variable's value when it is set and is valid UTF-8 ("present");
// otherwise nothing.
std::optional<std::string> env_text(const char* name);

// Whether the variable is set at all, whatever its bytes.
bool env_is_set(const char* name);

}  // namespace runner
