// Which of a run's time limits apply to a test, by the test's kind.
#pragma once

#include "runner/base/options.hpp"
#include "runner/registry.hpp"

namespace runner {

// The limits for a test of `type`; unknown kinds get 60 s / 120 s.
TimeLimits limits_for(const TimingOptions& timing, TestType type);

}  // namespace runner
