#include "runner/value_printer.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "runner/base/quoted.hpp"
#include "runner/base/utf8.hpp"

namespace runner::detail {
namespace {

// A longer string shows this many bytes, enough for a page of text.
constexpr std::size_t kMaxPrintedBytes = 4096;

// The demangled name of `type`, or its mangled name should that fail.
std::string demangled_name(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Test programs keep their types in anonymous namespaces; their names read as
// in the source without it.
std::string without_anonymous_namespaces(std::string name) {
  constexpr std::string_view kAnonymous = "(anonymous namespace)::";
  for (std::size_t at = name.find(kAnonymous); at != std::string::npos;
       at = name.find(kAnonymous, at)) {
    name.erase(at, kAnonymous.size());
  }
  return name;
}

template <typename Floating>
void print_shortest(std::string& out, Floating value) {
  char digits[128];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

void print_string(std::string& out, std::string_view text) {
  if (text.size() <= kMaxPrintedBytes) {
    out += quote_literal(text, '"', IllFormedBytes::Escaped);
    return;
  }
  // Never half a character: a cut one would show as escaped bytes.
  const std::size_t cut = character_cut(text, kMaxPrintedBytes);
  out += quote_literal(text.substr(0, cut), '"', IllFormedBytes::Escaped);
  print_left_out(out, text.size() - cut);
  out += text.size() - cut == 1 ? " byte" : " bytes";
}

void print_char(std::string& out, char c) {
  out += quote_literal(std::string_view(&c, 1), '\'', IllFormedBytes::Escaped);
}

void print_code_unit(std::string& out, const std::type_info& type, std::uint32_t code) {
  print_type_name(out, type);
  out += '(';
  print_integer(out, code);
  out += ')';
}

void print_floating(std::string& out, float value) {
  print_shortest(out, value);
}

void print_floating(std::string& out, double value) {
  print_shortest(out, value);
}

void print_floating(std::string& out, long double value) {
  print_shortest(out, value);
}

void print_pointer(std::string& out, const void* address) {
  out += "0x";
  char digits[2 * sizeof(std::uintptr_t)];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(address), 16);
  out.append(digits, result.ptr);
}

void print_type_name(std::string& out, const std::type_info& type) {
  out += without_anonymous_namespaces(demangled_name(type));
}

void print_opaque(std::string& out, const std::type_info& type, std::size_t size) {
  print_type_name(out, type);
  out += " (";
  print_integer(out, size);
  out += size == 1 ? " byte)" : " bytes)";
}

void print_left_out(std::string& out, std::size_t count) {
  out += "...and ";
  print_integer(out, count);
  out += " more";
}

}  // namespace runner::detail
