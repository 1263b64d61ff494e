// What a stopped run owes the machine, in the order that leaves nothing
// behind: the tools it started die first, so that none of them writes into a
// home while it is being removed; then the homes go.
#pragma once

namespace support {

// Registers that clean-up as one stop handler with the runner; once only,
// however often it is called. Safe during static initialisation: the files
// that record tools and homes call it there, so the handler is in place
// before any test can start.
void register_stop_cleanup();

}  // namespace support
