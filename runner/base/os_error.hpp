// Renders operating-system errors: "{message} (os error {code})", and for a
// std::system_error its what() (the call and the message) before the code.
#pragma once

#include <string>
#include <system_error>

namespace runner {

std::string describe_os_error(int code);
std::string describe(const std::system_error& error);

}  // namespace runner
