/*
 * Reads variables with getenv and filters them through a UTF-8 check, both for env_text and for an
 * EnvLookup with its own reader.
 */
#include "runner/base/environment.hpp"

#include <cstdlib>

#include "runner/base/utf8.hpp"

namespace runner {
namespace {

std::optional<std::string> process_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> as_text(std::optional<std::string> value) {
  // Ill-formed bytes give the same empty result as an unset variable; only EnvLookup::bytes and
  // env_is_set tell the two apart.
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

EnvLookup::EnvLookup(ProcessEnvironment) : read_(process_variable) {}

std::optional<std::string> EnvLookup::operator()(const char* name) const {
  return as_text(read_(name));
}

std::optional<std::string> ProcessEnvironment::operator()(const char* name) const {
  return as_text(process_variable(name));
}

bool env_is_set(const char* name) {
  return std::getenv(name) != nullptr;
}

}  // namespace runner
