/*
 * Turns the environment into a terminal description by way of a file lookup. The TERM value
 * becomes the file name, its first character picks the subdirectory, and the directory list built
 * from the environment is walked in order until a candidate exists. That one path is then parsed;
 * if parsing fails, later directories are not tried and only the built-in fallback remains.
 */
#include "runner/terminal/terminfo/search.hpp"

#include <cstdio>
#include <system_error>

namespace runner {
namespace {

constexpr const char* kDefaultDirectory = "/usr/share/terminfo";

// The first character of `name` as (its bytes, its code point). A name that
// does not start with well-formed UTF-8 gives its first byte.
std::pair<std::string, char32_t> first_character(std::string_view name) {
  const auto lead = static_cast<unsigned char>(name[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // The shift leaves just the lead byte's payload bits: for C3 A9 the length is 2, the mask 0x1F
  // and the start value 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= name.size() || (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
      length = 0;
      break;
    }
    code = (code << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
  }
  if (length == 0) return {std::string(1, name[0]), lead};
  return {std::string(name.substr(0, length)), code};
}

std::string lowercase_hex(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(code));
  return buffer;
}

bool directory_exists(const std::filesystem::path& path) {
  // The error_code overload reports failure as false instead of throwing, so a directory that
  // cannot be examined is skipped and the search goes on.
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

std::vector<std::filesystem::path> terminfo_directories(const EnvLookup& env) {
  std::vector<std::filesystem::path> dirs;
  if (const auto terminfo = env("TERMINFO")) dirs.emplace_back(*terminfo);
  if (const auto list = env("TERMINFO_DIRS")) {
    std::string_view rest = *list;
    // Runs once more after the last colon, so "/a::/b" gives /a, the default and /b, and an empty
    // list gives the default alone.
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      dirs.emplace_back(entry.empty() ? std::string_view(kDefaultDirectory) : entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    if (const auto home = env("HOME")) dirs.push_back(std::filesystem::path(*home) / ".terminfo");
    for (const char* dir :
         {"/etc/terminfo", "/lib/terminfo", kDefaultDirectory, "/boot/system/data/terminfo"}) {
      dirs.emplace_back(dir);
    }
  }
  return dirs;
}

std::optional<std::filesystem::path> find_terminfo_file(std::string_view name,
                                                        const EnvLookup& env) {
  if (name.empty()) return std::nullopt;
  const auto [character, code] = first_character(name);
  const std::string hex = lowercase_hex(code);
  for (const auto& dir : terminfo_directories(env)) {
    if (!directory_exists(dir)) continue;
    // For "xterm" this tries x/xterm, then 78/xterm.
    for (const std::string& subdir : {character, hex}) {
      auto candidate = dir / subdir / name;
      if (file_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<TerminfoDescription> find_terminal_description(const EnvLookup& env) {
  const auto term = env("TERM");
  if (!term) return std::nullopt;
  if (const auto file = find_terminfo_file(*term, env)) {
    if (auto description = read_terminfo_file(*file)) return description;
  }
  if (env("MSYSCON") == "mintty.exe") return builtin_cygwin_description();
  return std::nullopt;
}

}  // namespace runner
