/*
 * Chooses a test's time limits by a switch on its kind, with a fixed pair as fallback.
 */
#include "runner/report/limits_for_type.hpp"

#include <chrono>

namespace runner {

TimeLimits limits_for(const TimingOptions& timing, TestType type) {
  switch (type) {
    case TestType::Unit:
      return timing.unit_limits;
    case TestType::Integration:
      return timing.integration_limits;
    case TestType::Doctest:
      return timing.doctest_limits;
    case TestType::Unknown:
      break;
  }
  // A value outside the enumerators lands here too.
  return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace runner
