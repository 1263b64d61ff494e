// The state of std::cout, std::cerr and std::clog that one test can leave
// behind for the next: an error state that silences every later write, and
// formatting (std::hex, a width, a fill) that changes how they print.
#pragma once

namespace runner {

// Clears the three streams' error state and sets their flags, width,
// precision and fill back to the defaults of a new stream. The streams are
// shared, so tests running at the same time still see each other's
// formatting.
void reset_standard_streams();

}  // namespace runner
