// The scratch homes of this process that exist right now.
//
// A test that is abandoned when its run stops early never reaches the end of
// its home's scope. A stop handler, in place before any test can start,
// removes every home still recorded, so that a stopped run leaves none.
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

}  // namespace support
