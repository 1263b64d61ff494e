// What every scenario sets up first: the environment lock, a scratch home
// where the settings put it and QOR_HOME pointed at it, released in reverse
// order however the body ends.
#pragma once

#include <filesystem>

#include "runner/source_location.hpp"
#include "tests/support/home/home_var_guard.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/env_lock.hpp"

namespace support {

class ScenarioHome {
 public:
  // A failure to create the home or to set the variable fails the test at
  // `location`, the scenario's line.
  explicit ScenarioHome(runner::SourceLocation location = runner::SourceLocation::current());

  const std::filesystem::path& path() const { return home_.path(); }

 private:
  // Members are destroyed in reverse: the guard, then the home, then the hold.
  EnvLock::Hold env_hold_;
  ScratchHome home_;
  HomeVarGuard home_var_;
};

}  // namespace support
