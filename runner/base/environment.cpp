#include "runner/base/environment.hpp"

#include <cstdlib>

#include "runner/base/utf8.hpp"

namespace runner {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool env_is_set(const char* name) {
  return std::getenv(name) != nullptr;
}

}  // namespace runner
