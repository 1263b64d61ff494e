/*
 * Makes a scratch home under the parent directory that the current scenario settings name.
 */
#include "tests/support/scenario/scratch_directory.hpp"

#include "tests/support/scenario/settings.hpp"

namespace support {

ScratchHome scratch_directory() {
  return ScratchHome::create_in(scenario_settings().scratch_parent);
}

}  // namespace support
