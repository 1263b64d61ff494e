/*
 * Sets up a scenario in three steps that build on each other: the lock, the home, then the
 * variable that points at it.
 */
#include "tests/support/scenario/scenario_home.hpp"

#include "tests/support/checks/unexpected_error.hpp"
#include "tests/support/scenario/settings.hpp"

namespace support {
namespace {

ScratchHome create_home() {
  const ScenarioSettings& settings = scenario_settings();
  return ScratchHome::create_in(settings.scratch_parent, ScratchHome::random_suffix,
                                settings.failed_homes);
}

}  // namespace

// The members are initialised in the order the class declares them, so the home exists before its
// path is used. If a later step throws, the earlier ones are undone and the lock is released.
ScenarioHome::ScenarioHome(runner::SourceLocation location)
    : env_hold_(EnvLock::acquire()),
      home_(must_succeed(create_home, location)),
      home_var_(HomeVarGuard::install(home_.path(), location)) {}

}  // namespace support
