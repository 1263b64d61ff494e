/*
 * Decodes compiled terminfo bytes into a TerminfoDescription and answers lookups by capability
 * name. read_terminfo_file loads the bytes and parse_terminfo walks them front to back with one
 * Cursor, whose position is shared with parse_extended for the optional tail. The sections carry
 * no markers, so they must be read in exactly the file's order, with each size taken from a header
 * read earlier. Cursor failures are sticky, which lets the parser read a group of fields and check
 * once before using them. Lookups map a known name to its fixed index and try the extended maps
 * for other names.
 */
#include "runner/terminal/terminfo/description.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "runner/base/file.hpp"

namespace runner {
namespace {

// The magic is compared after little-endian decoding: octal 0432 is 0x011a, stored as the bytes 1a
// 01, and 01036 is 0x021e, stored as 1e 02.
constexpr int kLegacyMagic = 0432;
constexpr int kExtendedNumberMagic = 01036;
constexpr std::int32_t kAbsent = -1;
// String offsets are 16-bit, so no valid file comes near this.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Indices in the standard capability lists; only the ones this runner uses.
constexpr std::array<std::pair<std::string_view, std::size_t>, 1> kNumberIndices{{{"colors", 13}}};
constexpr std::array<std::pair<std::string_view, std::size_t>, 6> kStringIndices{{
    {"bold", 27},
    {"sgr0", 39},
    {"sgr", 131},
    {"op", 297},
    {"setaf", 359},
    {"setab", 360},
}};

template <std::size_t N>
std::optional<std::size_t> index_of(
    const std::array<std::pair<std::string_view, std::size_t>, N>& table, std::string_view name) {
  // A linear scan is enough for tables this small. A name that is not listed gives nullopt, which
  // sends the lookups on to the extended maps.
  for (const auto& [known, index] : table) {
    if (known == name) return index;
  }
  return std::nullopt;
}

// A bounds-checked reader over the file's bytes. Every read either succeeds
// or sets `failed`; after a failure all reads return zeros.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }
  std::size_t position() const { return pos_; }
  // Reports 0 after a failure as well as at the end, so 0 alone does not prove that everything was
  // read; check failed() too.
  std::size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }

  std::int32_t read_short() {
    const std::string_view b = take(2);
    if (b.empty()) return 0;
    // Little-endian, and narrowed to 16 bits so that the sign survives: ff ff becomes 65535 and
    // then -1, while 1a 01 becomes 282.
    return static_cast<std::int16_t>(byte(b, 0) | (byte(b, 1) << 8));
  }

  std::int32_t read_int() {
    const std::string_view b = take(4);
    if (b.empty()) return 0;
    // The top byte is widened explicitly, and the value is assembled unsigned, so that a set high
    // bit never shifts into the sign of a signed integer.
    const std::uint32_t raw = byte(b, 0) | (byte(b, 1) << 8) | (byte(b, 2) << 16) |
                              (static_cast<std::uint32_t>(byte(b, 3)) << 24);
    return static_cast<std::int32_t>(raw);
  }

  // `count` bytes; an empty view after a failure.
  std::string_view take(std::size_t count) {
    // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + count could
    // overflow for a huge count. Asking for 0 bytes succeeds with an empty view.
    if (failed_ || count > bytes_.size() - pos_) {
      failed_ = true;
      return {};
    }
    const std::string_view part = bytes_.substr(pos_, count);
    pos_ += count;
    return part;
  }

  // Skips the byte that keeps the next section on an even offset.
  void align() {
    // The offset is counted from the start of the file, not of the section. After 5 names bytes
    // and 2 flags the position is 12 + 7 = 19, so one byte is skipped.
    if (pos_ % 2 != 0) take(1);
  }

 private:
  static std::uint32_t byte(std::string_view b, std::size_t i) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
    // signed, which would corrupt the higher bits when bytes are combined.
    return static_cast<unsigned char>(b[i]);
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// A count from a header: negative counts make the file invalid.
std::optional<std::size_t> count_from(std::int32_t value) {
  if (value < 0) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// The NUL-terminated string at `offset` of `table`; nullopt when the offset
// lies outside the table or the string has no terminator inside it.
std::optional<std::string> string_at(std::string_view table, std::int32_t offset) {
  // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
  // one. Offsets may point into the middle of another string: in "ab\0cd\0", 3 gives "cd" and 4
  // gives "d".
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
  const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(table.substr(static_cast<std::size_t>(offset), end - offset));
}

std::vector<std::int32_t> read_numbers(Cursor& in, std::size_t count, bool wide) {
  std::vector<std::int32_t> numbers;
  // The reservation is capped by the bytes left, so a count larger than the file cannot drive the
  // allocation. If a read fails, the loop ends with a spurious 0 in the vector, so callers must
  // check in.failed() before using the result.
  numbers.reserve(std::min(count, in.remaining()));
  for (std::size_t i = 0; i < count && !in.failed(); ++i) {
    numbers.push_back(wide ? in.read_int() : in.read_short());
  }
  return numbers;
}

std::vector<std::int32_t> read_offsets(Cursor& in, std::size_t count) {
  return read_numbers(in, count, false);
}

std::vector<bool> read_booleans(Cursor& in, std::size_t count) {
  const std::string_view raw = in.take(count);
  std::vector<bool> flags;
  flags.reserve(raw.size());
  // Only the byte 1 counts as set; other values, including the marker of a cancelled flag, become
  // false.
  for (const char c : raw) flags.push_back(c == 1);
  return flags;
}

// The extended section: counts, values, then a string table holding first
// the string values and after them the capability names.
bool parse_extended(Cursor& in, bool wide, TerminfoDescription& d) {
  const auto bool_count = count_from(in.read_short());
  const auto number_count = count_from(in.read_short());
  const auto string_count = count_from(in.read_short());
  // The count of items in the string table (present values and names) is
  // implied by the offsets that follow.
  in.read_short();
  const auto table_size = count_from(in.read_short());
  if (in.failed() || !bool_count || !number_count || !string_count || !table_size) {
    return false;
  }
  // Each extended capability has a name, whether or not its value is present, so the name offsets
  // number as many as all three kinds together.
  const std::size_t name_count = *bool_count + *number_count + *string_count;

  const std::vector<bool> flags = read_booleans(in, *bool_count);
  in.align();
  const std::vector<std::int32_t> numbers = read_numbers(in, *number_count, wide);
  const std::vector<std::int32_t> value_offsets = read_offsets(in, *string_count);
  const std::vector<std::int32_t> name_offsets = read_offsets(in, name_count);
  const std::string_view table = in.take(*table_size);
  if (in.failed()) return false;

  // The names follow the last string value.
  std::vector<std::optional<std::string>> values;
  std::size_t names_start = 0;
  for (const std::int32_t offset : value_offsets) {
    // An absent value still takes a slot, because values and names are matched by position further
    // down.
    if (offset < 0) {
      values.emplace_back();
      continue;
    }
    auto value = string_at(table, offset);
    if (!value) return false;
    // The maximum is taken because the offsets need not ascend. A value "ab" at offset 0 ends at 0
    // + 2 + 1 = 3, counting its NUL, so the names start no earlier than 3.
    names_start = std::max(names_start, static_cast<std::size_t>(offset) + value->size() + 1);
    values.push_back(std::move(value));
  }
  // string_at found each value's terminator inside the table, so names_start is at most
  // table.size() and substr cannot throw. Name offsets count from here, not from the table's
  // start.
  const std::string_view name_table = table.substr(names_start);
  std::vector<std::string> names;
  for (const std::int32_t offset : name_offsets) {
    auto name = string_at(name_table, offset);
    if (!name) return false;
    names.push_back(std::move(*name));
  }

  // One running index covers the names in the order booleans, numbers, strings. With 1 flag, 2
  // numbers and 1 string, names[0] is the flag's, names[1] and names[2] the numbers', and names[3]
  // the string's. Skipped entries must advance it too, or later values would get the wrong names.
  std::size_t n = 0;
  for (const bool flag : flags) d.extended_booleans[names[n++]] = flag;
  for (const std::int32_t number : numbers) {
    if (number >= 0) d.extended_numbers[names[n]] = number;
    ++n;
  }
  for (auto& value : values) {
    if (value) d.extended_strings[names[n]] = std::move(*value);
    ++n;
  }
  return true;
}

void set_number(TerminfoDescription& d, std::string_view name, std::int32_t value) {
  // The result is dereferenced unchecked, so `name` must be listed in kNumberIndices. Setting
  // "colors" on an empty description grows the vector to 14 entries, with the first 13 absent.
  const std::size_t index = *index_of(kNumberIndices, name);
  if (d.numbers.size() <= index) d.numbers.resize(index + 1, kAbsent);
  d.numbers[index] = value;
}

void set_string(TerminfoDescription& d, std::string_view name, std::string value) {
  const std::size_t index = *index_of(kStringIndices, name);
  if (d.strings.size() <= index) d.strings.resize(index + 1);
  d.strings[index] = std::move(value);
}

}  // namespace

std::optional<std::int32_t> TerminfoDescription::number(std::string_view name) const {
  if (const auto index = index_of(kNumberIndices, name)) {
    // A file may stop before this index, which means absent just as a negative entry does. A
    // standard name never falls through to the extended map.
    if (*index < numbers.size() && numbers[*index] >= 0) return numbers[*index];
    return std::nullopt;
  }
  if (const auto it = extended_numbers.find(name); it != extended_numbers.end()) return it->second;
  return std::nullopt;
}

const std::string* TerminfoDescription::string(std::string_view name) const {
  if (const auto index = index_of(kStringIndices, name)) {
    // The pointer refers to storage inside this description, so it must not outlive the
    // description or a change to its strings.
    if (*index < strings.size() && strings[*index]) return &*strings[*index];
    return nullptr;
  }
  if (const auto it = extended_strings.find(name); it != extended_strings.end()) {
    return &it->second;
  }
  return nullptr;
}

std::optional<TerminfoDescription> parse_terminfo(std::string_view bytes) {
  Cursor in(bytes);
  const std::int32_t magic = in.read_short();
  if (magic != kLegacyMagic && magic != kExtendedNumberMagic) return std::nullopt;
  const bool wide = magic == kExtendedNumberMagic;
  const auto names_size = count_from(in.read_short());
  const auto bool_count = count_from(in.read_short());
  const auto number_count = count_from(in.read_short());
  const auto string_count = count_from(in.read_short());
  const auto table_size = count_from(in.read_short());
  if (in.failed() || !names_size || !bool_count || !number_count || !string_count || !table_size) {
    return std::nullopt;
  }

  TerminfoDescription d;
  const std::string_view names = in.take(*names_size);
  const std::size_t names_end = names.find('\0');
  // Also catches a names section that ran past the end of the file, because take() then returned
  // an empty view.
  if (names_end == std::string_view::npos) return std::nullopt;
  // Splits at '|' up to the NUL. For "a|b\0", names_end is 3: the first pass takes "a" and moves
  // to 2, the second takes "b" and moves to 4, which ends the loop.
  for (std::size_t start = 0; start <= names_end;) {
    const std::size_t bar = std::min(names.find('|', start), names_end);
    d.names.emplace_back(names.substr(start, bar - start));
    start = bar + 1;
  }

  d.booleans = read_booleans(in, *bool_count);
  in.align();
  d.numbers = read_numbers(in, *number_count, wide);
  const std::vector<std::int32_t> offsets = read_offsets(in, *string_count);
  const std::string_view table = in.take(*table_size);
  if (in.failed()) return std::nullopt;
  for (const std::int32_t offset : offsets) {
    if (offset < 0) {
      // The empty entry keeps later strings at their standard indices, on which kStringIndices
      // depends.
      d.strings.emplace_back();
      continue;
    }
    auto value = string_at(table, offset);
    if (!value) return std::nullopt;
    d.strings.push_back(std::move(value));
  }

  // A legacy reader stops here; whatever follows must be a whole extended
  // section.
  if (in.remaining() == 0) return d;
  in.align();
  if (in.remaining() == 0) return d;
  if (!parse_extended(in, wide, d) || in.remaining() != 0) return std::nullopt;
  return d;
}

std::optional<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO in place of the file cannot hang the run.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat info {};
  // The check is made on the open descriptor, so it concerns the very file that is read next, even
  // if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    return std::nullopt;
  }
  std::string bytes;
  try {
    bytes = read_all(fd.get(), "read", kMaxFileSize);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return parse_terminfo(bytes);
}

TerminfoDescription builtin_cygwin_description() {
  TerminfoDescription d;
  d.names = {"cygwin"};
  set_number(d, "colors", 8);
  set_string(d, "sgr0", "\x1b[0m");
  set_string(d, "bold", "\x1b[1m");
  // With parameter 1 this expands to ESC "[31m", and setab below to ESC "[41m".
  set_string(d, "setaf", "\x1b[3%p1%dm");
  set_string(d, "setab", "\x1b[4%p1%dm");
  return d;
}

}  // namespace runner
