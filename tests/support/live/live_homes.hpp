// The scratch homes of this process that exist right now.
//
// A test that is abandoned when its run stops early never reaches the end of
// its home's scope. The stop clean-up (stop_cleanup.hpp), in place before any
// test can start, removes every home still recorded, so that a stopped run
// leaves none.
#pragma once

#include <filesystem>

namespace support {

// Creates the directory `path` (mode 0700, one level) and records it, in one
// step as far as the stop handler can tell. Returns 0, the mkdir error, or
// ECANCELED once the handler has run: the process is ending then.
int create_live_home(const std::filesystem::path& path);

// Removes the tree of `path` and then its record; after a stop, the handler
// has taken the home over and this does nothing. A home that stays is named
// on standard error ("warning: could not remove the scratch home ...").
void remove_live_home(const std::filesystem::path& path) noexcept;

// Drops the record of `path` and leaves its tree as it is: the home is kept.
void forget_live_home(const std::filesystem::path& path) noexcept;

// While one lives, a test writes into its home, and the stop waits (a second
// at most) before it removes the homes: a write that adds entries while a
// home is emptied would keep the home on disk.
class LiveHomeWrite {
 public:
  // Throws std::system_error with ECANCELED once the stop has begun.
  LiveHomeWrite();
  ~LiveHomeWrite();
  LiveHomeWrite(const LiveHomeWrite&) = delete;
  LiveHomeWrite& operator=(const LiveHomeWrite&) = delete;
};

// The stop's part for homes: no home is created or written any more, writes
// under way end, and every recorded home is removed (named on standard error
// when it stays). Runs after the tools are killed (stop_cleanup.hpp).
void remove_all_live_homes() noexcept;

}  // namespace support
