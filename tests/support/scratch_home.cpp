#include "tests/support/scratch_home.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <system_error>

#include "runner/quoted.hpp"
#include "tests/support/kept_home.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void throw_os_error(int code, const std::string& context) {
  throw std::system_error(code, std::generic_category(), context);
}

fs::path absolute_base(const fs::path& base) {
  if (base.is_absolute()) return base;
  std::error_code error;
  fs::path working_directory = fs::current_path(error);
  if (error) throw_os_error(error.value(), "failed to read the current working directory");
  return working_directory / base;
}

// Gives the owner full access to `directory` and every real directory below
// it, so that their entries can be listed and unlinked.
void make_tree_accessible(const fs::path& directory) noexcept {
  std::error_code error;
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (it->symlink_status(entry_error).type() == fs::file_type::directory) {
      make_tree_accessible(it->path());
    }
  }
}

}  // namespace

ScratchHome ScratchHome::create() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) throw_os_error(error.value(), "failed to find the temporary directory");
  return create_in(base, random_suffix);
}

ScratchHome ScratchHome::create_in(const fs::path& base,
                                   const std::function<std::string()>& next_suffix) {
  const fs::path directory = absolute_base(base);
  for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
    fs::path candidate = directory / (std::string(kNamePrefix) + next_suffix());
    if (::mkdir(candidate.c_str(), 0700) == 0) return ScratchHome(std::move(candidate));
    if (errno != EEXIST) {
      throw_os_error(errno,
                     "failed to create directory " + runner::quote_literal(candidate.native()));
    }
  }
  throw_os_error(EEXIST,
                 "too many temporary files exist in " + runner::quote_literal(directory.native()));
}

std::string ScratchHome::random_suffix() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(kRandomLength, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

ScratchHome::~ScratchHome() {
  if (std::uncaught_exceptions() > uncaught_at_creation_ && keep_failed_homes()) {
    std::cout << kept_home_note(path_) << std::endl;
    return;
  }
  remove_tree(path_);
}

void remove_tree(const fs::path& root) noexcept {
  // remove_all unlinks symbolic links without following them. It stops at the
  // first entry it cannot remove, which for its owner is one inside a
  // directory without write or search permission: open those up and retry.
  std::error_code error;
  fs::remove_all(root, error);
  if (!error) return;
  make_tree_accessible(root);
  fs::remove_all(root, error);
}

}  // namespace support
