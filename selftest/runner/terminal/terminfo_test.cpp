// The compiled terminfo reader: hand-built files, every installed
// description, infocmp's view of a few of them, and damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runner/terminal/terminfo/description.hpp"
#include "runner/terminal/terminfo/search.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/runner/terminal/installed_terminfo.hpp"
#include "selftest/runner/terminal/terminfo_fixture.hpp"

namespace {

using runner::parse_terminfo;
using selftest::compile_fixture;
using selftest::FixtureDescription;

std::string read_bytes(const std::filesystem::path& path) {
  // Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string, not
  // an error.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads the first two bytes as a little-endian number, so the caller must supply at least two. The
// casts stop a byte above 0x7f from being sign-extended. For example, 0x1e 0x02 gives 0x21e, which
// is 01036 in octal, the magic of files with 32-bit numbers.
int magic_of(const std::string& bytes) {
  return static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
}

// The installed file for `name`, found the way the system's own tools find
// it without TERMINFO, TERMINFO_DIRS or HOME.
std::filesystem::path installed_file(const std::string& name) {
  // The lookup reports every variable as unset, so the settings of whoever runs the tests can't
  // lead to another file.
  const auto file = runner::find_terminfo_file(
      name,
      runner::EnvLookup([](const char*) -> std::optional<std::string> { return std::nullopt; }));
  // Throwing makes the test fail with the missing name, where an empty path would give a less
  // clear failure later.
  if (!file) throw std::runtime_error("no installed description " + name);
  return *file;
}

// index counts 16-bit fields, not bytes: index 1 is bytes 2 and 3, the size of the names section.
// The cast to short restores the sign, so 0xff 0xff gives -1.
short header_short(const std::string& bytes, std::size_t index) {
  return static_cast<short>(static_cast<unsigned char>(bytes[2 * index]) |
                            (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
}

// Where the standard sections of a compiled file end (before the alignment
// byte and the extended section, if any).
std::size_t standard_part_size(const std::string& bytes) {
  const std::size_t number_size = magic_of(bytes) == 01036 ? 4 : 2;
  // The header takes 12 bytes, followed by the names and one byte per boolean. With 3 bytes of
  // names and 2 booleans that makes 17, rounded up to 18 so that the numbers start on an even
  // offset. After them come two bytes per string offset and then the string table.
  std::size_t size = 12 + header_short(bytes, 1) + header_short(bytes, 2);
  size += size % 2;
  return size + number_size * header_short(bytes, 3) + 2 * header_short(bytes, 4) +
         header_short(bytes, 5);
}

TEST(ParseTerminfo, ReadsNamesNumbersAndStringsOfALegacyFile) {
  FixtureDescription f = selftest::colour_fixture("demo|demo terminal|third name");
  f.booleans = {1, 0, '\xfe'};  // true, false, cancelled
  f.numbers[0] = 80;
  f.numbers[2] = -2;  // cancelled
  const auto d = parse_terminfo(compile_fixture(f));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->names, (std::vector<std::string>{"demo", "demo terminal", "third name"}));
  // A cancelled boolean becomes plain false, while a cancelled number keeps its -2 in the numbers
  // vector, apart from the -1 of an absent one.
  EXPECT_EQ(d->booleans, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(d->numbers[0], 80);
  EXPECT_EQ(d->numbers[1], -1);
  EXPECT_EQ(d->numbers[2], -2);
  EXPECT_EQ(d->number("colors"), 8);
  // A missing string is a null pointer, so this must be an ASSERT: going on would dereference null
  // and end the whole test program.
  ASSERT_NE(d->string("setaf"), nullptr);
  EXPECT_EQ(*d->string("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(*d->string("sgr0"), "\x1b[m");
  EXPECT_EQ(d->string("bold"), nullptr);
  EXPECT_EQ(d->string("op"), nullptr);  // beyond the file's string count
  EXPECT_EQ(d->string("no-such-capability"), nullptr);
}

TEST(ParseTerminfo, SkipsTheAlignmentByteOnlyWhenNamesAndBooleansEndOdd) {
  // "ab\0" is 3 bytes: with 0 or 2 booleans the numbers start on an odd
  // offset and need the extra byte, with 1 or 3 they do not.
  for (const std::string booleans : {"", "\1", "\1\1", "\1\1\1"}) {
    FixtureDescription f = selftest::colour_fixture("ab");
    f.booleans = booleans;
    const auto d = parse_terminfo(compile_fixture(f));
    ASSERT_TRUE(d) << booleans.size() << " booleans";
    EXPECT_EQ(d->booleans.size(), booleans.size());
    // Starting the numbers one byte off would put the 8 in the high byte of a number or miss it,
    // so colors shows a wrong alignment at once.
    EXPECT_EQ(d->number("colors"), 8) << booleans.size() << " booleans";
  }
}

TEST(ParseTerminfo, ReadsThirtyTwoBitNumbers) {
  FixtureDescription f = selftest::colour_fixture("direct");
  f.wide_numbers = true;
  // 0x1000000 needs 25 bits, so it can't come out of a 16-bit read. The setab check then shows
  // that the string offsets, which follow the numbers, were found using four bytes per number.
  f.numbers[selftest::kColorsIndex] = 0x1000000;
  const auto d = parse_terminfo(compile_fixture(f));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->number("colors"), 0x1000000);
  EXPECT_EQ(*d->string("setab"), "\x1b[4%p1%dm");
}

TEST(ParseTerminfo, RejectsDamagedFiles) {
  const std::string good = compile_fixture(selftest::colour_fixture("good"));
  // The undamaged file must parse first; otherwise the rejections below would prove nothing.
  ASSERT_TRUE(parse_terminfo(good));
  // Overwrites bytes in place without changing the file's length, so each such case differs from
  // the good file just in the bytes named. The range must lie inside the file, or the result would
  // grow.
  const auto with = [&](std::size_t at, std::string bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  const std::size_t table_start = good.size() - 4 - 11 - 11;  // sgr0, setaf, setab
  // Offsets 2 and 8 are the names size and the string count in the header. "\xfe\xff" there is -2,
  // and "\xff\x7f" is 32767, whose offsets alone would need 65534 bytes. Offset 12 + 4 is the NUL
  // after "good", behind the 12-byte header. The four bytes added in the partial header case are
  // too few for the five 16-bit fields of an extended header.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"header cut short", good.substr(0, 7)},
      {"wrong magic", with(0, std::string("\x1b\x02", 2))},
      {"negative names size", with(2, "\xff\xff")},
      {"negative string count", with(8, "\xfe\xff")},
      {"names without NUL", with(12 + 4, "x")},
      {"string table cut short", good.substr(0, good.size() - 1)},
      {"string offset past the table", with(table_start - 2, "\x40\x00")},
      {"last string without NUL", with(good.size() - 1, "m")},
      {"partial extended header", good + std::string("\0\0\1\0", 4)},
      {"string count beyond the file", with(8, "\xff\x7f")},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_terminfo(c.bytes)) << c.what;
}

TEST(ParseTerminfo, ReadsEveryInstalledDescriptionInBothFormats) {
  const auto installed = selftest::installed_descriptions();
  // Guards against an empty or nearly empty listing, with which the loop would pass without
  // testing much. It also means the machine needs a full terminfo database installed.
  ASSERT_GT(installed.size(), 1000u);
  int legacy = 0;
  int wide = 0;
  for (const auto& d : installed) {
    const std::string bytes = read_bytes(d.file);
    EXPECT_TRUE(parse_terminfo(bytes)) << d.file;
    (magic_of(bytes) == 01036 ? wide : legacy) += 1;
  }
  EXPECT_GT(legacy, 0);
  EXPECT_GT(wide, 0);
}

// Every prefix of a real file is rejected, except the one that ends exactly
// where a legacy reader stops (with or without the alignment byte).
TEST(ParseTerminfo, RejectsEveryTruncationOfARealFile) {
  for (const char* name : {"xterm-256color", "ms-terminal"}) {
    const std::string bytes = read_bytes(installed_file(name));
    const std::size_t standard_end = standard_part_size(bytes);
    // The file needs more than an alignment byte after its standard part, or the cuts below would
    // never fall inside an extended section.
    ASSERT_LT(standard_end + 1, bytes.size()) << name << " has no extended section";
    const auto full = parse_terminfo(bytes);
    ASSERT_TRUE(full) << name;
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      const auto prefix = parse_terminfo(std::string_view(bytes).substr(0, size));
      // If the standard part ends at 101, cuts at 101 and 102 are both accepted, as byte 101 is
      // padding. If it ends at 100, just 100 is accepted: a 101st byte would be the start of an
      // incomplete extended header.
      if (size == standard_end || (size == standard_end + 1 && standard_end % 2 != 0)) {
        ASSERT_TRUE(prefix) << name << " cut at " << size;
        // An accepted prefix must lose the extended section and nothing else, so its standard
        // strings are compared with those of the whole file.
        EXPECT_EQ(prefix->strings, full->strings);
        EXPECT_TRUE(prefix->extended_strings.empty());
      } else {
        EXPECT_FALSE(prefix) << name << " cut at " << size;
      }
    }
  }
}

// infocmp's source form: "\E" and the other backslash escapes, "^X" control
// characters, octal "\NNN".
std::string unescape_infocmp(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A '^' or backslash at the very end has nothing to escape and is copied as it stands.
    if (c == '^' && i + 1 < text.size()) {
      const char next = text[++i];
      // Keeping the low five bits turns a letter or symbol into its control character: '[' is
      // 0x5b, so "^[" gives 0x1b. "^?" is the exception and means 0x7f.
      out += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
    } else if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      if (next >= '0' && next <= '7') {
        int value = 0;
        std::size_t digits = 0;
        // i is already on the first digit here. Up to three digits are taken, so "\033" gives 0,
        // 3, then 3 * 8 + 3 = 27, the escape character.
        for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits) {
          value = value * 8 + (text[i++] - '0');
        }
        // The loop above stops one past the last digit, and the outer loop's ++i would then skip a
        // character.
        --i;
        // Terminfo strings end at NUL and can't contain one, so a zero is written as 0x80 by
        // convention.
        out += value == 0 ? '\x80' : static_cast<char>(value);
        // Without this the switch below would also append the first digit as an ordinary
        // character.
        continue;
      }
      switch (next) {
        case 'E':
        case 'e':
          out += '\x1b';
          break;
        case 'n':
        case 'l':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 's':
          out += ' ';
          break;
        default:  // \\ \, \: \^
          out += next;
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Standard and extended capabilities share these maps, so either kind is looked up in the same
// way. A flag is present just when it is true, and cancelled capabilities, marked '@', appear in
// no map.
struct InfocmpEntry {
  std::vector<std::string> names;
  std::map<std::string, bool> flags;
  std::map<std::string, std::int32_t> numbers;
  std::map<std::string, std::string> strings;
};

InfocmpEntry run_infocmp(const std::string& name) {
  // sh takes the argument after the script as $0, so the name reaches infocmp as one word and is
  // never parsed as shell code. -1 puts each capability on its own line, which the loop below
  // relies on, and -x adds the extended ones.
  const auto result = selftest::run_program("/bin/sh", {"-c", "exec infocmp -1 -x \"$0\"", name},
                                            selftest::clean_environment());
  if (!result.status.success()) throw std::runtime_error("infocmp " + name + ": " + result.err);
  InfocmpEntry entry;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    line.pop_back();  // the field's comma
    if (line[0] != '\t') {
      // find gives npos after the last bar, and min turns that into the line's end. For "a|bc"
      // start goes 0, 2, 5, and 5 is past the size of 4, so the loop ends after "bc".
      for (std::size_t start = 0; start <= line.size();) {
        const std::size_t bar = std::min(line.find('|', start), line.size());
        entry.names.push_back(line.substr(start, bar - start));
        start = bar + 1;
      }
      continue;
    }
    line.erase(0, 1);
    // The first mark found decides the kind, so '=', '#' or '@' inside a string's value does no
    // harm.
    const std::size_t mark = line.find_first_of("=#@");
    if (mark == std::string::npos) {
      entry.flags[line] = true;
    } else if (line[mark] == '=') {
      entry.strings[line.substr(0, mark)] = unescape_infocmp(line.substr(mark + 1));
    } else if (line[mark] == '#') {
      // Base 0 accepts both decimal and the hexadecimal form infocmp may use: "colors#0x100" gives
      // 256.
      entry.numbers[line.substr(0, mark)] =
          static_cast<std::int32_t>(std::stol(line.substr(mark + 1), nullptr, 0));
    }
  }
  return entry;
}

// The capability indices and the extended section agree with infocmp, for
// descriptions in both formats, with and without colours and extensions.
TEST(ParseTerminfo, AgreesWithInfocmp) {
  for (const char* name : {"xterm-256color", "linux", "vt100", "screen-256color", "xterm-direct",
                           "ms-terminal", "tmux-256color", "ms-vt100-color", "dumb"}) {
    SCOPED_TRACE(name);
    const auto d = runner::read_terminfo_file(installed_file(name));
    ASSERT_TRUE(d);
    const InfocmpEntry expected = run_infocmp(name);
    EXPECT_EQ(d->names, expected.names);

    const auto expected_number = [&](const std::string& cap) -> std::optional<std::int32_t> {
      const auto it = expected.numbers.find(cap);
      if (it == expected.numbers.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(d->number("colors"), expected_number("colors"));
    for (const char* cap : {"bold", "sgr0", "sgr", "op", "setaf", "setab"}) {
      const auto it = expected.strings.find(cap);
      const std::string* ours = d->string(cap);
      // Both sides must have the capability or both must lack it; after that, testing ours is
      // enough to dereference either.
      ASSERT_EQ(ours != nullptr, it != expected.strings.end()) << cap;
      if (ours) {
        EXPECT_EQ(selftest::visible(*ours), selftest::visible(it->second)) << cap;
      }
    }
    for (const auto& [cap, flag] : d->extended_booleans) {
      // Since flags holds just true entries, an extended boolean that is false must be missing
      // from infocmp's output.
      EXPECT_EQ(flag, expected.flags.count(cap) == 1) << cap;
    }
    for (const auto& [cap, value] : d->extended_numbers) {
      EXPECT_EQ(value, expected_number(cap)) << cap;
    }
    for (const auto& [cap, value] : d->extended_strings) {
      const auto it = expected.strings.find(cap);
      ASSERT_NE(it, expected.strings.end()) << cap;
      EXPECT_EQ(selftest::visible(value), selftest::visible(it->second)) << cap;
    }
  }
}

TEST(ParseTerminfo, ExtendedCapabilitiesAreReadByName) {
  const auto d = runner::read_terminfo_file(installed_file("xterm-256color"));
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->extended_strings.empty());
  // kUP5 is not one of the standard capabilities, so string() must search the extended section as
  // well as the standard table.
  ASSERT_NE(d->string("kUP5"), nullptr);
  EXPECT_EQ(*d->string("kUP5"), "\x1b[1;5A");
}

TEST(BuiltinCygwinDescription, HasTheFixedCapabilities) {
  // These strings are the builtin's own: its sgr0 is "\x1b[0m", where the fixtures use "\x1b[m",
  // so the two can't be mistaken for each other.
  const runner::TerminfoDescription d = runner::builtin_cygwin_description();
  EXPECT_EQ(d.names, std::vector<std::string>{"cygwin"});
  EXPECT_EQ(d.number("colors"), 8);
  EXPECT_EQ(*d.string("sgr0"), "\x1b[0m");
  EXPECT_EQ(*d.string("bold"), "\x1b[1m");
  EXPECT_EQ(*d.string("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(*d.string("setab"), "\x1b[4%p1%dm");
  EXPECT_EQ(d.string("sgr"), nullptr);
  EXPECT_EQ(d.string("op"), nullptr);
}

}  // namespace
