#include "tests/support/scenario/scenario_home.hpp"

#include "tests/support/checks/unexpected_error.hpp"

namespace support {

ScenarioHome::ScenarioHome(runner::SourceLocation location)
    : env_hold_(EnvLock::acquire()),
      home_(must_succeed([] { return ScratchHome::create(); }, location)),
      home_var_(HomeVarGuard::install(home_.path(), location)) {}

}  // namespace support
