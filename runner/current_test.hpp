// Which test the calling thread works for, for code that a test calls and
// that wants to name what it leaves behind after the test.
#pragma once

#include <optional>
#include <string>

namespace runner {

// The name of the test whose body runs on the calling thread, or on the
// thread that started it through `spawn`; nothing outside a test.
std::optional<std::string> current_test_name();

}  // namespace runner
