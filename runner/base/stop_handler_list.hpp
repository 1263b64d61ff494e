// The stop handlers registered so far (add_stop_handler, stop_handlers.hpp),
// kept here at the bottom so that every folder may register one; exec/
// stop_handlers.hpp calls them.
#pragma once

#include <vector>

#include "runner/stop_handlers.hpp"

namespace runner {

// A copy of the handlers registered so far, in the order of registration.
// Thread-safe.
std::vector<StopHandler> registered_stop_handlers();

}  // namespace runner
