// Reads of the process environment.
#pragma once

#include <optional>
#include <string>

namespace runner {

// The variable's value when it is set and is valid UTF-8 ("present");
// otherwise nothing.
std::optional<std::string> env_text(const char* name);

// Whether the variable is set at all, whatever its bytes.
bool env_is_set(const char* name);

}  // namespace runner
