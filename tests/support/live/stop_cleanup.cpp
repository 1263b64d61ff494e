/*
 * Joins killing the tools and removing the homes into one stop handler.
 */
#include "tests/support/live/stop_cleanup.hpp"

#include "runner/stop_handlers.hpp"
#include "tests/support/live/live_homes.hpp"
#include "tests/support/live/live_process_groups.hpp"

namespace support {
namespace {

void clean_up_at_stop() noexcept {
  kill_live_groups();
  remove_all_live_homes();
}

}  // namespace

void register_stop_cleanup() {
  // The static's initialiser runs once, even when several threads call this.
  static const bool registered = (runner::add_stop_handler(clean_up_at_stop), true);
  (void)registered;
}

}  // namespace support
