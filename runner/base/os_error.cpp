/*
 * Throws and words error codes through the generic category, which reads them as errno values.
 */
#include "runner/base/os_error.hpp"

#include <cstring>

namespace runner {

void throw_os_error(int code, const std::string& what) {
  throw std::system_error(code, std::generic_category(), what);
}

std::string describe_os_error(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// what() already ends with the code's message, so only the number is added.
std::string describe(const std::system_error& error) {
  return std::string(error.what()) + " (os error " + std::to_string(error.code().value()) + ")";
}

}  // namespace runner
