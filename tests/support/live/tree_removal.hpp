// Removal of a directory tree that never reaches outside it.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace support {

// Called with the descriptor of a directory being emptied and the name of an
// entry in it that was found to be a directory, just before that entry is
// opened. Lets a test change the tree at that moment.
using BeforeDirectoryOpen = std::function<void(int parent_fd, std::string_view name)>;

// Removes `root` and everything below it. Works on directory descriptors and
// opens nothing through a symbolic link, so a link is removed as a link even
// when an entry is swapped for one during the walk. A mount point of any kind
// (another file system, or a bind mount of this one) is left as it is: not
// entered, not unmounted, not removed; the root counts as one when it is not
// on the mount of the directory holding it. Directories without write or
// search permission for the owner are opened up first. Any depth works with
// a bounded number of open descriptors.
//
// Returns 0 once `root` no longer exists; otherwise the error that kept it:
// the first failure below it that left something behind (EBUSY for a mount
// point), else the root's own. Needs the mount ids of statx (Linux 5.8):
// without them nothing is entered.
int remove_tree(const std::filesystem::path& root,
                const BeforeDirectoryOpen& before_open = {}) noexcept;

}  // namespace support
