#include "tests/support/home/kept_home.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "runner/base/os_error.hpp"
#include "runner/base/quoted.hpp"
#include "runner/base/utf8.hpp"
#include "runner/current_test.hpp"
#include "tests/support/home/tree_copy.hpp"
#include "tests/support/live/live_homes.hpp"
#include "tests/support/live/tree_removal.hpp"

namespace support {
namespace {

namespace fs = std::filesystem;

// Far more failed runs of one test than anyone keeps in one place.
constexpr unsigned kMaxNameAttempts = 10000;

// Creates an empty folder `name`, else `name.2`, `name.3`... in
// `destination`: creating it is what claims the name, against other runs
// keeping homes there at the same moment.
fs::path claim_folder(const fs::path& destination, std::string_view name) {
  for (unsigned number = 1; number <= kMaxNameAttempts; ++number) {
    std::string folder(name);
    if (number > 1) folder += "." + std::to_string(number);
    fs::path candidate = destination / folder;
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) {
      runner::throw_os_error(
          errno, "failed to create directory " + runner::quote_literal(candidate.native()));
    }
  }
  runner::throw_os_error(EEXIST, "too many folders named " + runner::quote_literal(name) +
                                     " exist in " + runner::quote_literal(destination.native()));
}

// The home's tree into the empty `folder` on another file system, as much
// of it as can be copied, and what was left out; on failure the partial copy
// goes and the home stays whole.
std::vector<LeftOutEntry> copy_home(const fs::path& home, const fs::path& folder) {
  try {
    return copy_tree(home, folder);
  } catch (const std::system_error&) {
    remove_tree(folder);
    throw;
  }
}

// The warning for a home copied without some of its entries, one a line.
std::string left_out_warning(const fs::path& home, const fs::path& folder,
                             const std::vector<LeftOutEntry>& left_out) {
  std::string warning = "warning: the scratch home " + runner::quote_literal(home.native()) +
                        " stays where it is, beside its copy " +
                        runner::quote_literal(folder.native()) +
                        ", which lacks what could not be copied:";
  for (const LeftOutEntry& entry : left_out) {
    warning += "\n  " + runner::quote_literal(entry.path.native()) + ": " + entry.reason;
  }
  return warning;
}

bool is_literal_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// Bytes of the character at the start of `text` that a terminal would not
// show as themselves: an ill-formed byte, or a C0 or C1 control character or
// DEL. Nothing for a printable character.
std::size_t unprintable_size(std::string_view text) {
  const std::size_t size = runner::leading_character_size(text);
  if (size == 0) return 1;
  const auto first = static_cast<unsigned char>(text[0]);
  const bool c0_or_del = size == 1 && (first < 0x20 || first == 0x7F);
  const bool c1 = size == 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
  return c0_or_del || c1 ? size : 0;
}

}  // namespace

fs::path move_kept_home(const fs::path& home, const fs::path& destination, std::string_view name) {
  const fs::path folder = claim_folder(destination, name);
  // A directory replaces an empty one in a single step.
  if (::rename(home.c_str(), folder.c_str()) == 0) return folder;
  const int error = errno;
  if (error != EXDEV) {
    ::rmdir(folder.c_str());
    runner::throw_os_error(error, "failed to move the scratch home " +
                                      runner::quote_literal(home.native()) + " to " +
                                      runner::quote_literal(folder.native()));
  }
  const std::vector<LeftOutEntry> left_out = copy_home(home, folder);
  // The home keeps what its copy lacks.
  if (!left_out.empty()) {
    std::cerr << left_out_warning(home, folder, left_out) << std::endl;
    return folder;
  }
  if (const int removal = remove_tree(home); removal != 0) {
    std::cerr << "warning: could not remove the scratch home "
              << runner::quote_literal(home.native()) << " after copying it to "
              << runner::quote_literal(folder.native()) << ": "
              << runner::describe_os_error(removal) << std::endl;
  }
  return folder;
}

fs::path keep_failed_home(const fs::path& home, const std::optional<fs::path>& destination) {
  forget_live_home(home);
  if (!destination) return home;
  const std::string name = runner::current_test_name().value_or(home.filename().native());
  try {
    return move_kept_home(home, *destination, name);
  } catch (const std::system_error& error) {
    std::cerr << "warning: the scratch home stays where it is: " << runner::describe(error)
              << std::endl;
    return home;
  }
}

std::string pastable_shell_word(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), is_literal_byte)) {
    return std::string(text);
  }
  // Adjacent quoted parts make one word: 'printable'$'\xNN'...
  std::string word;
  std::string printable;  // not yet quoted
  std::string escapes;    // not yet closed in $'...'
  const auto flush = [&] {
    if (!printable.empty()) word += runner::shell_quote(printable);
    if (!escapes.empty()) word += "$'" + escapes + "'";
    printable.clear();
    escapes.clear();
  };
  while (!text.empty()) {
    if (const std::size_t size = unprintable_size(text)) {
      if (!printable.empty()) flush();
      for (const char c : text.substr(0, size)) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        escapes += hex;
      }
      text.remove_prefix(size);
    } else {
      if (!escapes.empty()) flush();
      const std::size_t printable_size = runner::leading_character_size(text);
      printable.append(text.substr(0, printable_size));
      text.remove_prefix(printable_size);
    }
  }
  flush();
  return word.empty() ? "''" : word;
}

std::string kept_home_note(const std::filesystem::path& home) {
  std::string note = "note: kept the scratch home " + pastable_shell_word(home.native());
  std::error_code error;
  // A scenario that failed before running the tool has nothing to replay.
  if (std::filesystem::exists(home / kReplayScriptName, error)) {
    note.append("; ").append(kReplayScriptName).append(" in it runs the tool again");
  }
  return note;
}

}  // namespace support
