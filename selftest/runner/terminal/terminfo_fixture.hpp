// Hand-built compiled terminfo files and other helpers for the terminal
// colour tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace selftest {

// Standard capability indices the fixtures use.
inline constexpr std::size_t kColorsIndex = 13;
inline constexpr std::size_t kSgr0Index = 39;
inline constexpr std::size_t kSgrIndex = 131;
inline constexpr std::size_t kOpIndex = 297;
inline constexpr std::size_t kSetafIndex = 359;
inline constexpr std::size_t kSetabIndex = 360;

struct FixtureDescription {
  std::string names = "fixture|a test terminal";
  std::string booleans{};                         // one byte per flag
  std::map<std::size_t, std::int32_t> numbers{};  // index -> value; others absent
  std::map<std::size_t, std::string> strings{};   // index -> value; others absent
  bool wide_numbers = false;                      // magic 01036, 32-bit numbers
};

// A fixture with 8 colours, sgr0 = ESC "[m", setaf = ESC "[3%p1%dm" and
// setab = ESC "[4%p1%dm", named `names`.
FixtureDescription colour_fixture(std::string names);

// The compiled bytes: header, names, booleans, the alignment byte when
// needed, numbers, string offsets and string table; no extended section.
std::string compile_fixture(const FixtureDescription& description);

// `bytes` with control and non-ASCII bytes as \xNN, for failure messages.
std::string visible(const std::string& bytes);

// Writes `bytes` to `path`, creating its parent directories.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace selftest
