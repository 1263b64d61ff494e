/*
 * Copies out the name of the calling thread's current test, if there is one.
 */
#include "runner/current_test.hpp"

#include "runner/exec/running_test.hpp"

namespace runner {

std::optional<std::string> current_test_name() {
  const auto state = current_test_state();
  if (!state) return std::nullopt;
  return std::string(state->test_name());
}

}  // namespace runner
