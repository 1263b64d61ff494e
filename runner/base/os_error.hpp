// Operating-system errors: thrown as std::system_error, and rendered as
// "{message} (os error {code})", for a std::system_error its what() (the call
// and the message) before the code.
#pragma once

#include <string>
#include <system_error>

#include "runner/os_error_text.hpp"

namespace runner {

[[noreturn]] void throw_os_error(int code, const std::string& what);

std::string describe_os_error(int code);

}  // namespace runner
