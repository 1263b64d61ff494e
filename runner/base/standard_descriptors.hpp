// The standard descriptors a program may be started without.
#pragma once

namespace runner {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, opened
// the wrong way round (write-only on the input, read-only on the outputs):
// every use still fails with EBADF as on the closed descriptor, and no file
// opened later takes its number and receives what was meant for it. The
// placeholders close on exec, so a child starts without them, as it would
// have. Call before any file is opened, while no other thread runs.
void hold_closed_standard_descriptors() noexcept;

}  // namespace runner
