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

// Removes `root` and everything below it, ignoring failures. Works on
// directory descriptors and opens nothing through a symbolic link, so a link
// is removed as a link even when an entry is swapped for one during the walk;
// directories of another file system are left alone; directories without
// write or search permission for the owner are opened up first. Any depth
// works with a bounded number of open descriptors.
void remove_tree(const std::filesystem::path& root,
                 const BeforeDirectoryOpen& before_open = {}) noexcept;

}  // namespace support
