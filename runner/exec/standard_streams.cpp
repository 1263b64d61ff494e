#include "runner/exec/standard_streams.hpp"

#include <iostream>
#include <mutex>

namespace runner {
namespace {

constinit std::mutex reset_mutex;

constexpr auto kDefaultFlags = std::ios_base::skipws | std::ios_base::dec;

// Writes only what differs: tests starting together then do not all write
// the same shared stream state.
void reset(std::ostream& stream, std::ios_base::fmtflags flags) {
  if (!stream.good()) stream.clear();
  if (stream.flags() != flags) stream.flags(flags);
  if (stream.width() != 0) stream.width(0);
  if (stream.precision() != 6) stream.precision(6);
  if (stream.fill() != ' ') stream.fill(' ');
}

}  // namespace

void reset_standard_streams() {
  std::lock_guard lock(reset_mutex);
  reset(std::cout, kDefaultFlags);
  reset(std::cerr, kDefaultFlags | std::ios_base::unitbuf);  // as the library sets it up
  reset(std::clog, kDefaultFlags);
}

}  // namespace runner
