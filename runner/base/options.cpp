/*
 * Picks a test's time limits by its kind.
 */
#include "runner/base/options.hpp"

namespace runner {

TimeLimits TimingOptions::limits_for(TestType type) const {
  switch (type) {
    case TestType::Unit:
      return unit_limits;
    case TestType::Integration:
      return integration_limits;
    case TestType::Doctest:
      return doctest_limits;
    case TestType::Unknown:
      // Leaves the switch for the fallback below, which values outside the enumerators reach too.
      break;
  }
  return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace runner
