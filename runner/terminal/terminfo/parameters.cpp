/*
 * Expands the parameter language of terminfo strings and strips delay markers. parse turns a
 * capability into a flat list of Ops, and Machine runs the list with a value stack, appending
 * printed pieces to the result. Malformed text is rejected before anything runs, and a string
 * operand where a number is required stops the run; both give nullopt. Uppercase variables live in
 * the caller's TparmStatics and so last between expansions, while the stack, parameters and
 * lowercase variables belong to a single run. Delay removal is a separate pass over text,
 * independent of the expansion.
 */
#include "runner/terminal/terminfo/parameters.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace runner {
namespace {

constexpr std::size_t kParamCount = 9;
constexpr int kMaxWidth = 4096;  // keeps a hostile "%999999999d" from eating memory

struct Format {
  bool left = false;   // -
  bool plus = false;   // +
  bool space = false;  // ' '
  bool alt = false;    // #
  bool zero = false;   // 0
  int width = 0;
  std::optional<int> precision;
  char conversion = 'd';  // d o x X s
};

enum class OpKind {
  Literal,     // text
  Print,       // format
  PrintChar,   // %c
  PushParam,   // index
  SetVar,      // name
  GetVar,      // name
  PushNumber,  // number
  Strlen,      // %l
  Binary,      // code
  Unary,       // code
  Increment,   // %i
  If,          // %?
  Then,        // %t
  Else,        // %e
  EndIf,       // %;
};

// Only the fields that go with `kind` carry meaning; the others keep their defaults.
struct Op {
  OpKind kind;
  std::string text{};
  char code = 0;
  std::int32_t number = 0;
  Format format{};
};

// The operators that take nothing from the string after their letter.
std::optional<Op> operator_without_argument(char c) {
  if (std::string_view("+-*/m&|^=><AO").find(c) != std::string_view::npos) {
    return Op{OpKind::Binary, {}, c};
  }
  if (c == '!' || c == '~') return Op{OpKind::Unary, {}, c};
  constexpr std::array<std::pair<char, OpKind>, 7> kPlain{{{'c', OpKind::PrintChar},
                                                           {'l', OpKind::Strlen},
                                                           {'i', OpKind::Increment},
                                                           {'?', OpKind::If},
                                                           {'t', OpKind::Then},
                                                           {'e', OpKind::Else},
                                                           {';', OpKind::EndIf}}};
  for (const auto& [letter, kind] : kPlain) {
    if (letter == c) return Op{kind};
  }
  return std::nullopt;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads decimal digits at `pos` into `value`, at most `limit`.
bool read_decimal(std::string_view s, std::size_t& pos, long long limit, long long& value) {
  const std::size_t start = pos;
  value = 0;
  while (pos < s.size() && is_digit(s[pos])) {
    value = value * 10 + (s[pos] - '0');
    // Checking after each digit keeps the value at or below the limit before the next
    // multiplication, so a long run of digits cannot overflow the long long.
    if (value > limit) return false;
    ++pos;
  }
  return pos > start;
}

// Parses "%[[:]flags][width[.precision]]conversion" with `pos` just after
// the '%'. The ':' is needed before '-' or '+', which would otherwise be
// operators.
std::optional<Format> parse_format(std::string_view s, std::size_t& pos) {
  // The caller guarantees that pos is inside the string, so s[pos] may be read without a check
  // here.
  Format f;
  bool flags_allowed = false;
  if (s[pos] == ':') {
    flags_allowed = true;
    ++pos;
  } else if (s[pos] == '#' || s[pos] == ' ') {
    // The character is left in place, so that the loop below records it as a flag; only ':' is
    // consumed as a mere introducer.
    flags_allowed = true;
  }
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    // A zero counts as a flag even without ':', since it has to be taken before the width. In
    // "%03d" it sets `zero` and leaves 3 as the width.
    if (c == '0') {
      f.zero = true;
    } else if (flags_allowed && c == '-') {
      f.left = true;
    } else if (flags_allowed && c == '+') {
      f.plus = true;
    } else if (flags_allowed && c == ' ') {
      f.space = true;
    } else if (flags_allowed && c == '#') {
      f.alt = true;
    } else {
      break;
    }
  }
  long long number = 0;
  if (pos < s.size() && is_digit(s[pos])) {
    if (!read_decimal(s, pos, kMaxWidth, number)) return std::nullopt;
    f.width = static_cast<int>(number);
  }
  // A dot without digits means precision 0, which differs from no precision at all: the number 0
  // then prints no digits.
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    number = 0;
    if (pos < s.size() && is_digit(s[pos]) && !read_decimal(s, pos, kMaxWidth, number)) {
      return std::nullopt;
    }
    f.precision = static_cast<int>(number);
  }
  if (pos >= s.size()) return std::nullopt;
  const char conversion = s[pos++];
  if (std::string_view("doxXs").find(conversion) == std::string_view::npos) return std::nullopt;
  f.conversion = conversion;
  return f;
}

bool is_variable_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::vector<Op>> parse(std::string_view s) {
  std::vector<Op> ops;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (s[pos] != '%') {
      // Takes the whole run up to the next '%' as one literal. When there is none, find returns
      // npos and min turns that into the end of the string.
      const std::size_t end = std::min(s.find('%', pos), s.size());
      ops.push_back({OpKind::Literal, std::string(s.substr(pos, end - pos))});
      pos = end;
      continue;
    }
    if (++pos >= s.size()) return std::nullopt;
    const char c = s[pos];
    // '-' and '+' are missing from this test because here they are arithmetic operators; as flags
    // they are reached through ':'. pos stays on the character, since parse_format has to see it.
    if (c == ':' || c == '#' || c == ' ' || c == '.' || is_digit(c) ||
        std::string_view("doxXs").find(c) != std::string_view::npos) {
      const auto format = parse_format(s, pos);
      if (!format) return std::nullopt;
      ops.push_back({OpKind::Print, {}, 0, 0, *format});
      continue;
    }
    ++pos;
    switch (c) {
      case '%':
        ops.push_back({OpKind::Literal, "%"});
        break;
      case 'p':
        if (pos >= s.size() || s[pos] < '1' || s[pos] > '9') return std::nullopt;
        // Parameters are written from 1 and stored from 0, so "%p1" pushes index 0. The digit
        // check above keeps the index within the nine parameters.
        ops.push_back({OpKind::PushParam, {}, 0, s[pos++] - '1'});
        break;
      case 'P':
      case 'g':
        if (pos >= s.size() || !is_variable_name(s[pos])) return std::nullopt;
        ops.push_back({c == 'P' ? OpKind::SetVar : OpKind::GetVar, {}, s[pos++]});
        break;
      case '\'':
        // pos is on the quoted character and the closing quote must follow it. "%'0'" pushes 48,
        // the character's code and not the digit's value; the unsigned cast keeps bytes from 0x80
        // up positive.
        if (pos + 1 >= s.size() || s[pos + 1] != '\'') return std::nullopt;
        ops.push_back({OpKind::PushNumber, {}, 0, static_cast<unsigned char>(s[pos])});
        pos += 2;
        break;
      case '{': {
        long long value = 0;
        // Only digits are accepted between the braces, so a negative constant cannot be written
        // directly, and one above INT32_MAX rejects the whole capability.
        if (!read_decimal(s, pos, INT32_MAX, value) || pos >= s.size() || s[pos] != '}') {
          return std::nullopt;
        }
        ++pos;
        ops.push_back({OpKind::PushNumber, {}, 0, static_cast<std::int32_t>(value)});
        break;
      }
      default: {
        const auto op = operator_without_argument(c);
        if (!op) return std::nullopt;
        ops.push_back(*op);
      }
    }
  }
  return ops;
}

// Arithmetic wraps like the 32-bit integers of the C implementations, without
// their undefined behaviour.
std::int32_t wrap(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

std::int32_t apply_binary(char op, std::int32_t a, std::int32_t b) {
  const auto ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b);
  switch (op) {
    case '+':
      return wrap(ua + ub);
    case '-':
      return wrap(ua - ub);
    case '*':
      return wrap(ua * ub);
    case '/':
      // Division by zero gives 0 instead of trapping. Dividing by -1 is done as an unsigned
      // negation because INT32_MIN / -1 does not fit in 32 bits; it wraps back to INT32_MIN.
      if (b == 0) return 0;
      if (b == -1) return wrap(0u - ua);
      return a / b;
    case 'm':
      // The remainder by -1 is 0 for every value, and answering directly avoids the overflow of
      // INT32_MIN % -1.
      if (b == 0 || b == -1) return 0;
      return a % b;
    case '&':
      return a & b;
    case '|':
      return a | b;
    case '^':
      return a ^ b;
    case '=':
      return a == b;
    case '>':
      return a > b;
    case '<':
      return a < b;
    case 'A':
      return a != 0 && b != 0;
    default:  // 'O'
      return a != 0 || b != 0;
  }
}

std::string pad(std::string body, const Format& f, std::size_t prefix_length) {
  const auto width = static_cast<std::size_t>(f.width);
  if (body.size() >= width) return body;
  const std::size_t fill = width - body.size();
  // Left alignment is tested first and therefore wins over zero padding. A body already as wide as
  // the field is returned whole, never cut.
  if (f.left) return body.append(fill, ' ');
  // Zeros go between the sign or radix prefix and the digits.
  if (f.zero && !f.precision && f.conversion != 's') {
    // For -42 with "%05d" the body is "-42", the prefix length 1 and the fill 2, which gives
    // "-0042".
    return body.insert(prefix_length, fill, '0');
  }
  return body.insert(0, fill, ' ');
}

std::string format_number(std::int32_t value, const Format& f) {
  const bool is_signed = f.conversion == 'd';
  const bool negative = is_signed && value < 0;
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  // Negating as unsigned also works for INT32_MIN, whose magnitude 2147483648 has no positive
  // int32 form. For o, x and X the value is not negated, so -1 prints as ffffffff in hexadecimal.
  if (negative) magnitude = 0u - magnitude;
  const unsigned base = f.conversion == 'o' ? 8 : (f.conversion == 'd' ? 10 : 16);
  const char* digit_chars = f.conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  std::string digits;
  for (std::uint32_t m = magnitude; m != 0; m /= base)
    digits.insert(digits.begin(), digit_chars[m % base]);
  // The loop yields no digits for 0, so the default minimum of 1 is what prints "0". A precision
  // raises the minimum: 5 with "%.3d" becomes "005".
  const std::size_t min_digits = f.precision ? static_cast<std::size_t>(*f.precision) : 1;
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');

  const std::string_view prefix = [&]() -> std::string_view {
    if (negative) return "-";
    if (is_signed && f.plus) return "+";
    if (is_signed && f.space) return " ";
    // The extra 0 is added only if the digits do not start with one already: 8 with '#' gives
    // "010", while 0 stays "0".
    if (f.alt && f.conversion == 'o' && (digits.empty() || digits[0] != '0')) return "0";
    if (f.alt && magnitude != 0 && (f.conversion == 'x' || f.conversion == 'X')) {
      return f.conversion == 'x' ? "0x" : "0X";
    }
    return "";
  }();
  return pad(std::string(prefix) + digits, f, prefix.size());
}

std::string format_string(std::string text, const Format& f) {
  if (f.precision && text.size() > static_cast<std::size_t>(*f.precision)) {
    text.resize(static_cast<std::size_t>(*f.precision));
  }
  return pad(std::move(text), f, 0);
}

// A number where a string is wanted reads as its decimal digits.
std::string as_text(const TparmValue& v) {
  if (const auto* text = std::get_if<std::string>(&v)) return *text;
  return std::to_string(std::get<std::int32_t>(v));
}

// Index of the %e (when `stop_at_else`) or %; that closes the branch opened
// before `from`, skipping nested conditionals; ops.size() when unclosed.
std::size_t branch_end(const std::vector<Op>& ops, std::size_t from, bool stop_at_else) {
  // Counts the conditionals opened since `from`, so only an Else or EndIf at depth 0 belongs to
  // the branch being left.
  int depth = 0;
  for (std::size_t i = from + 1; i < ops.size(); ++i) {
    const OpKind kind = ops[i].kind;
    if (kind == OpKind::If) {
      ++depth;
    } else if (kind == OpKind::EndIf) {
      if (depth == 0) return i;
      --depth;
    } else if (kind == OpKind::Else && depth == 0 && stop_at_else) {
      return i;
    }
  }
  // The caller's loop then steps past the end and stops, so an unclosed conditional simply ends
  // the output.
  return ops.size();
}

// Runs one parsed capability. An instance serves a single run, because the stack, the parameters
// and the lowercase variables are not reset; it holds a reference to the statics, which must
// outlive it.
class Machine {
 public:
  Machine(std::span<const TparmValue> params, TparmStatics& statics) : statics_(statics) {
    // Parameters that are not supplied keep the initial number 0, and those beyond the ninth are
    // ignored.
    for (std::size_t i = 0; i < params.size() && i < kParamCount; ++i) params_[i] = params[i];
  }

  std::optional<std::string> run(const std::vector<Op>& ops) {
    std::string out;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const Op& op = ops[i];
      switch (op.kind) {
        case OpKind::Literal:
          out += op.text;
          break;
        case OpKind::Print: {
          TparmValue v = pop();
          // %s takes numbers as well, printing their decimal digits, whereas the numeric
          // conversions reject a string.
          if (op.format.conversion == 's') {
            out += format_string(as_text(v), op.format);
          } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
            out += format_number(*n, op.format);
          } else {
            return std::nullopt;
          }
          break;
        }
        case OpKind::PrintChar: {
          const auto n = pop_number();
          if (!n) return std::nullopt;
          // A NUL goes out as 0200, the byte terminfo stores for "\0":
          // terminals take it for NUL, and it never ends a C string.
          out += *n == 0 ? '\200' : static_cast<char>(*n);
          break;
        }
        case OpKind::PushParam:
          stack_.push_back(params_[static_cast<std::size_t>(op.number)]);
          break;
        case OpKind::SetVar:
          variable(op.code) = pop();
          break;
        case OpKind::GetVar:
          stack_.push_back(variable(op.code));
          break;
        case OpKind::PushNumber:
          push_number(op.number);
          break;
        case OpKind::Strlen:
          // A number is measured by its decimal text, so 256 has length 3.
          push_number(static_cast<std::int32_t>(as_text(pop()).size()));
          break;
        case OpKind::Binary: {
          // The right operand was pushed last and comes off first. "%p1%{8}%-" therefore computes
          // the parameter minus 8; swapping the two pops would reverse subtraction, division and
          // comparisons.
          const auto b = pop_number();
          const auto a = pop_number();
          if (!a || !b) return std::nullopt;
          push_number(apply_binary(op.code, *a, *b));
          break;
        }
        case OpKind::Unary: {
          const auto a = pop_number();
          if (!a) return std::nullopt;
          push_number(op.code == '!' ? std::int32_t{*a == 0} : ~*a);
          break;
        }
        case OpKind::Increment:
          // Only the first two parameters are raised by one, typically a row and a column counted
          // from 0. Strings are left alone, and values already on the stack keep their old number.
          for (std::size_t k = 0; k < 2; ++k) {
            if (auto* n = std::get_if<std::int32_t>(&params_[k]))
              *n = wrap(static_cast<std::uint32_t>(*n) + 1);
          }
          break;
        case OpKind::If:
        // These do nothing when reached; they serve as marks for branch_end.
        case OpKind::EndIf:
          break;
        // In "%?%p1%{8}%<%t3%p1%d%e9%;" the Then is op 4, the Else op 8 and the EndIf op 10. With
        // parameter 2 the output is "32" and the Else jumps to 10. With parameter 9 the jump goes
        // to 8, the loop steps to 9, and "9" is printed.
        case OpKind::Then: {
          const auto condition = pop_number();
          if (!condition) return std::nullopt;
          // A false condition continues after the matching %e (where the
          // next condition of an else-if chain starts) or %;.
          if (*condition == 0) i = branch_end(ops, i, true);
          break;
        }
        case OpKind::Else:
          // Reached at the end of a taken branch: the rest is skipped.
          i = branch_end(ops, i, false);
          break;
      }
    }
    return out;
  }

 private:
  TparmValue pop() {
    // An empty stack yields the number 0, so popping too often is not an error.
    if (stack_.empty()) return std::int32_t{0};
    TparmValue v = std::move(stack_.back());
    stack_.pop_back();
    return v;
  }

  std::optional<std::int32_t> pop_number() {
    const TparmValue v = pop();
    if (const auto* n = std::get_if<std::int32_t>(&v)) return *n;
    return std::nullopt;
  }

  TparmValue& variable(char name) {
    // The parser lets only ASCII letters through as names, so both subtractions give an index from
    // 0 to 25.
    if (name >= 'A' && name <= 'Z') return statics_[static_cast<std::size_t>(name - 'A')];
    return dynamics_[static_cast<std::size_t>(name - 'a')];
  }

  std::array<TparmValue, kParamCount> params_{};
  std::array<TparmValue, 26> dynamics_{};
  TparmStatics& statics_;
  // Builds the number in place: moving a variant made from an int into the
  // vector trips a false maybe-uninitialized warning of g++ 12 at -O2.
  void push_number(std::int32_t value) { stack_.emplace_back(std::in_place_index<0>, value); }

  std::vector<TparmValue> stack_;
};

// Length of the delay marker at `pos` ("$<" digits ["." digits] ["*"] ["/"]
// ">"), or 0 when none starts there.
std::size_t delay_length(std::string_view s, std::size_t pos) {
  if (s.substr(pos, 2) != "$<") return 0;
  std::size_t i = pos + 2;
  std::size_t digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) ++digits;
  }
  // At least one digit is needed on either side of the dot; "$<>" is ordinary text and is kept.
  if (digits == 0) return 0;
  for (; i < s.size() && (s[i] == '*' || s[i] == '/'); ++i) {
  }
  if (i >= s.size() || s[i] != '>') return 0;
  // i is on the '>', so one is added to include it: "$<50/>" has length 6.
  return i + 1 - pos;
}

}  // namespace

std::optional<std::string> expand_parameters(std::string_view capability,
                                             std::span<const TparmValue> params,
                                             TparmStatics& statics) {
  // Parsing the whole string first means that a syntax error near its end leaves the statics
  // untouched.
  const auto ops = parse(capability);
  if (!ops) return std::nullopt;
  return Machine(params, statics).run(*ops);
}

std::string remove_delays(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A marker is skipped as a unit, and a '$' that starts none is copied like other text. Both
    // paths advance i, so the loop ends.
    if (const std::size_t length = delay_length(text, i); length != 0) {
      i += length;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace runner
