// Values as a C++ programmer would write them, for the failure texts of the
// value checks (checks.hpp).
//
// `print_value(out, value)` appends the text of `value` to `out`:
//
//   strings        "a\tb"  std::string, std::string_view, anything that
//                  converts to std::string_view, char pointers, and char
//                  arrays up to their first NUL. Quotation marks and
//                  backslashes get a backslash, \t \r \n their letters,
//                  other control characters \u{1} (NUL is \u{0}), and bytes
//                  outside well-formed UTF-8 \x{ff}. A string longer than
//                  4096 bytes shows its first 4096 (never half a character)
//                  and then `...and 904 more bytes`.
//   characters     'a' '\n' '\'' '\u{1}' '\x{e9}'; other character types as
//                  their type and code: char32_t(233)
//   numbers        integers exactly (signed char and unsigned char too, as
//                  numbers); floating-point numbers as the shortest text
//                  that reads back the same: 0.1, 1e+100, inf, nan
//   bool           true, false
//   pointers       nullptr, else the address: 0x7ffd5c3c1a40
//   enumerations   the type's name and the value: Color(2)
//   std::optional  the value, or std::nullopt
//   std::variant   the value it holds; std::monostate{}
//   pairs, tuples  {1, "a"}
//   ranges         element by element: {1, 2, 3}; a map as {{1, "a"}}.
//                  After 32 elements: {0, 1, ..., 31, ...and 68 more}.
//                  Ranges are walked to the end to count them: not for
//                  unbounded views.
//   operator<<     what the type's operator<< writes to a std::ostream
//   anything else  its type's name and size: Opaque (16 bytes)
//
// Type names are those of the compiler, without "(anonymous namespace)::".
//
// Customisation: a type's own text takes priority over everything above,
// operator<< included. Specialise ValuePrinter for it, before the first
// check that prints it:
//
//   template <>
//   struct runner::ValuePrinter<Point> {
//     static void print(std::string& out, const Point& p) {
//       out += "Point{";
//       runner::print_value(out, p.x);  // a member as the printer writes it
//       out += ", ";
//       runner::print_value(out, p.y);
//       out += '}';
//     }
//   };
//
// The specialisation is used wherever a Point is printed, inside a
// std::vector<Point> or a std::optional<Point> too.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

namespace runner {

// The text of a T: specialise it for a type of your own (see above). The
// primary template prints by the rules above.
template <typename T>
struct ValuePrinter {
  static void print(std::string& out, const T& value);
};

// Appends the text of `value` to `out`.
template <typename T>
void print_value(std::string& out, const T& value) {
  ValuePrinter<std::remove_cv_t<T>>::print(out, value);
}

// The text of `value`.
template <typename T>
std::string value_text(const T& value) {
  std::string out;
  print_value(out, value);
  return out;
}

namespace detail {

// A range shows this many elements at most.
inline constexpr std::size_t kMaxPrintedElements = 32;

// Bodies without templates, in value_printer.cpp.
void print_string(std::string& out, std::string_view text);
void print_char(std::string& out, char c);
void print_code_unit(std::string& out, const std::type_info& type, std::uint32_t code);
void print_floating(std::string& out, float value);
void print_floating(std::string& out, double value);
void print_floating(std::string& out, long double value);
void print_pointer(std::string& out, const void* address);
void print_type_name(std::string& out, const std::type_info& type);
void print_opaque(std::string& out, const std::type_info& type, std::size_t size);
void print_left_out(std::string& out, std::size_t count);

template <typename T>
concept CharType = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

template <typename T>
concept CharPointer = std::same_as<T, char*> || std::same_as<T, const char*>;

template <typename T>
inline constexpr bool is_char_array = false;
template <std::size_t size>
inline constexpr bool is_char_array<char[size]> = true;
template <std::size_t size>
inline constexpr bool is_char_array<const char[size]> = true;

template <typename T>
concept CharArray = is_char_array<T>;

// Values the printer and the checks treat as text.
template <typename T>
concept StringLike = CharPointer<T> || CharArray<T> ||
    (!std::is_pointer_v<T> && std::is_convertible_v<const T&, std::string_view>);

// The text a string-like value holds; nullopt for a null char pointer.
template <StringLike T>
std::optional<std::string_view> string_of(const T& value) {
  if constexpr (CharPointer<T>) {
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  } else if constexpr (CharArray<T>) {
    // A buffer ends at its first NUL or at its end, whichever comes first.
    const std::string_view whole(value, std::extent_v<T>);
    return whole.substr(0, whole.find('\0'));
  } else {
    return std::string_view(value);
  }
}

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <typename T>
inline constexpr bool is_variant = false;
template <typename... Ts>
inline constexpr bool is_variant<std::variant<Ts...>> = true;

template <typename T>
inline constexpr bool is_pair_or_tuple = false;
template <typename A, typename B>
inline constexpr bool is_pair_or_tuple<std::pair<A, B>> = true;
template <typename... Ts>
inline constexpr bool is_pair_or_tuple<std::tuple<Ts...>> = true;

// An array would stream as the pointer it decays to.
template <typename T>
concept Streamable = !std::is_array_v<T> && requires(std::ostream & stream, const T& value) {
  stream << value;
};

template <typename T>
concept PrintableRange = std::ranges::input_range<const T>;

template <typename T>
void print_integer(std::string& out, T value) {
  char digits[48];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

template <typename T>
void print_streamed(std::string& out, const T& value) {
  std::ostringstream stream;
  stream << value;
  out += std::move(stream).str();
}

// Prints an element as its range's value type: a proxy such as
// std::vector<bool>'s prints as the bool it stands for.
template <typename Range, typename Element>
void print_element(std::string& out, const Element& element) {
  using Value = std::ranges::range_value_t<const Range>;
  if constexpr (std::is_same_v<std::remove_cvref_t<Element>, Value>) {
    print_value(out, element);
  } else {
    print_value(out, static_cast<Value>(element));
  }
}

template <typename Range>
void print_range(std::string& out, const Range& range) {
  out += '{';
  std::size_t printed = 0;
  auto it = std::ranges::begin(range);
  const auto end = std::ranges::end(range);
  for (; it != end && printed < kMaxPrintedElements; ++it, ++printed) {
    if (printed != 0) out += ", ";
    print_element<Range>(out, *it);
  }
  if (it != end) {
    std::size_t left_out = 0;
    if constexpr (std::ranges::sized_range<const Range>) {
      left_out = std::ranges::size(range) - printed;
    } else {
      for (; it != end; ++it) ++left_out;
    }
    out += ", ";
    print_left_out(out, left_out);
  }
  out += '}';
}

template <typename Tuple>
void print_tuple(std::string& out, const Tuple& tuple) {
  out += '{';
  std::apply(
      [&out](const auto&... elements) {
        [[maybe_unused]] bool first = true;
        ((out += first ? "" : ", ", first = false, print_value(out, elements)), ...);
      },
      tuple);
  out += '}';
}

// The rules of the primary ValuePrinter, in their order.
template <typename T>
void print_by_kind(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out += "nullptr";
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    print_char(out, value);
  } else if constexpr (CharType<T>) {
    print_code_unit(out, typeid(T), static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    print_integer(out, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    print_floating(out, value);
  } else if constexpr (std::is_enum_v<T>) {
    print_type_name(out, typeid(T));
    out += '(';
    print_integer(out, static_cast<std::underlying_type_t<T>>(value));
    out += ')';
  } else if constexpr (StringLike<T>) {
    if (const std::optional<std::string_view> text = string_of(value)) {
      print_string(out, *text);
    } else {
      out += "nullptr";
    }
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) {
      out += "nullptr";
    } else if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
      print_pointer(out, reinterpret_cast<const void*>(value));
    } else {
      print_pointer(out, const_cast<const void*>(static_cast<const volatile void*>(value)));
    }
  } else if constexpr (std::is_same_v<T, std::nullopt_t>) {
    out += "std::nullopt";
  } else if constexpr (is_optional<T>) {
    if (value.has_value()) {
      print_value(out, *value);
    } else {
      out += "std::nullopt";
    }
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    out += "std::monostate{}";
  } else if constexpr (is_variant<T>) {
    if (value.valueless_by_exception()) {
      out += "std::variant (valueless by exception)";
    } else {
      std::visit([&out](const auto& held) { print_value(out, held); }, value);
    }
  } else if constexpr (Streamable<T>) {
    print_streamed(out, value);
  } else if constexpr (PrintableRange<T>) {
    print_range(out, value);
  } else if constexpr (is_pair_or_tuple<T>) {
    print_tuple(out, value);
  } else {
    print_opaque(out, typeid(T), sizeof(T));
  }
}

}  // namespace detail

template <typename T>
void ValuePrinter<T>::print(std::string& out, const T& value) {
  detail::print_by_kind(out, value);
}

}  // namespace runner
