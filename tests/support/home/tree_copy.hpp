// Copying a directory tree onto another file system, as much of it as can be
// copied.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// An entry that a copy left out, and why: "a socket cannot be copied",
// "cannot be read: Permission denied (os error 13)".
struct LeftOutEntry {
  std::filesystem::path path;  // relative to the tree's root
  std::string reason;
};

// Copies what the directory `from` holds into the empty directory `to`:
// directories and regular files with their permission bits, named pipes
// made anew as named pipes, symbolic links as links to the same text; `to`
// gets the permission bits of `from`. What cannot be copied (sockets,
// devices, files and directories that cannot be read) is left out and
// returned, in the order of a walk by name, while the rest is copied all the
// same. Throws std::system_error, naming both paths, when an entry cannot be
// made in `to` or `from` cannot be read: what was made stays, for the caller
// to remove.
std::vector<LeftOutEntry> copy_tree(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

}  // namespace support
