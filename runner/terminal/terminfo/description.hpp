// Compiled terminfo descriptions: reading the binary format and looking up
// capabilities by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// One terminal description. The standard sections are kept by index, in the
// order of the published capability lists; the extended (user-defined)
// capabilities by their names.
struct TerminfoDescription {
  std::vector<std::string> names;     // e.g. {"xterm-256color", "xterm with 256 colors"}
  std::vector<bool> booleans;         // cancelled flags read as false
  std::vector<std::int32_t> numbers;  // -1 absent, -2 cancelled
  std::vector<std::optional<std::string>> strings;  // nullopt when absent or cancelled
  std::map<std::string, bool, std::less<>> extended_booleans;
  std::map<std::string, std::int32_t, std::less<>> extended_numbers;  // present ones only
  std::map<std::string, std::string, std::less<>> extended_strings;   // present ones only

  // A number capability by short name ("colors"); nullopt when absent or
  // cancelled. Standard names known here: colors.
  std::optional<std::int32_t> number(std::string_view name) const;

  // A string capability by short name ("setaf"); nullptr when absent or
  // cancelled. Standard names known here: bold, sgr0, sgr, op, setaf, setab.
  const std::string* string(std::string_view name) const;
};

// Parses a compiled description: the legacy format (16-bit numbers, magic
// 0432) or the extended-number one (32-bit numbers, magic 01036), followed
// optionally by the extended capability section. Nullopt for anything that
// is not a complete, well-formed file; every read is bounds-checked.
std::optional<TerminfoDescription> parse_terminfo(std::string_view bytes);

// Reads and parses the file at `path`; nullopt when it cannot be read or is
// not a valid description.
std::optional<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path);

// The description used for a mintty console without a usable TERM: "cygwin",
// 8 colours, with sgr0, bold, setaf and setab.
TerminfoDescription builtin_cygwin_description();

}  // namespace runner
