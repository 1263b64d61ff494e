/*
 * Names exceptions by asking the C++ runtime for the type of the one being handled, so the name is
 * only to be had inside a handler.
 */
#include "runner/base/exception_text.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace runner {

std::string current_exception_type_name() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  // The runtime gives no type when nothing is being handled or the exception is foreign to C++.
  if (type == nullptr) return "unknown";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

std::string describe_exception(const std::exception_ptr& error) {
  try {
    // Rethrowing makes `error` the handled exception, which the type lookup in both handlers
    // needs; `error` must not be null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return "an exception of type " + current_exception_type_name() + ": " + e.what();
  } catch (...) {
    return "an exception of type " + current_exception_type_name();
  }
}

}  // namespace runner
