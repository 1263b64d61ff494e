// The words of an operating-system error, as the runner writes them, for
// programs whose messages should read the same.
#pragma once

#include <string>
#include <system_error>

namespace runner {

// "{what()} (os error {code})".
std::string describe(const std::system_error& error);

}  // namespace runner
