/*
 * Builds compiled terminfo bytes in memory, and stores or prints bytes for the tests. A test can
 * take the description from colour_fixture, change its maps and pass it to compile_fixture, which
 * turns the sparse indices into dense tables. Counts and string offsets go into 16-bit fields, so
 * a fixture must stay small enough for them.
 */
#include "selftest/runner/terminal/terminfo_fixture.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace selftest {
namespace {

void put_short(std::string& out, std::int32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first: 0x00010002 becomes the bytes 02 00 01 00.
void put_int(std::string& out, std::int32_t value) {
  put_short(out, value & 0xFFFF);
  put_short(out, (value >> 16) & 0xFFFF);
}

}  // namespace

FixtureDescription colour_fixture(std::string names) {
  FixtureDescription d;
  d.names = std::move(names);
  d.numbers[kColorsIndex] = 8;
  d.strings[kSgr0Index] = "\x1b[m";
  d.strings[kSetafIndex] = "\x1b[3%p1%dm";
  d.strings[kSetabIndex] = "\x1b[4%p1%dm";
  return d;
}

std::string compile_fixture(const FixtureDescription& d) {
  // The map is ordered, so its last key sets the length: a single number at index 13 gives 14
  // entries, 13 of them absent.
  const std::size_t number_count = d.numbers.empty() ? 0 : d.numbers.rbegin()->first + 1;
  const std::size_t string_count = d.strings.empty() ? 0 : d.strings.rbegin()->first + 1;
  std::string table;
  std::string offsets;
  for (std::size_t i = 0; i < string_count; ++i) {
    const auto it = d.strings.find(i);
    if (it == d.strings.end()) {
      put_short(offsets, -1);
      continue;
    }
    // The offset is taken before the string is appended. In colour_fixture sgr0 is at 0, setaf at
    // 4 and setab at 14, each terminating NUL counted.
    put_short(offsets, static_cast<std::int32_t>(table.size()));
    table += it->second;
    table += '\0';
  }

  std::string out;
  put_short(out, d.wide_numbers ? 01036 : 0432);
  put_short(out, static_cast<std::int32_t>(d.names.size() + 1));
  put_short(out, static_cast<std::int32_t>(d.booleans.size()));
  put_short(out, static_cast<std::int32_t>(number_count));
  put_short(out, static_cast<std::int32_t>(string_count));
  put_short(out, static_cast<std::int32_t>(table.size()));
  out += d.names;
  out += '\0';
  out += d.booleans;
  // Numbers must start at an even offset.
  if (out.size() % 2 != 0) out += '\0';
  for (std::size_t i = 0; i < number_count; ++i) {
    const auto it = d.numbers.find(i);
    const std::int32_t value = it == d.numbers.end() ? -1 : it->second;
    if (d.wide_numbers) {
      put_int(out, value);
    } else {
      put_short(out, value);
    }
  }
  return out + offsets + table;
}

std::string visible(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a literal "\x1b" in the text cannot be mistaken for an ESC
    // byte.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
      out += escaped;
    }
  }
  return out;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace selftest
