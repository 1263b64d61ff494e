// What an exception says about itself: one that escaped a test body, or one
// that a value's printer threw.
#pragma once

#include <exception>
#include <string>

namespace runner {

// The demangled type name of the exception being handled: what names an
// exception that is not a std::exception.
std::string current_exception_type_name();

// "an exception of type T: what()" or "an exception of type T", for texts.
std::string describe_exception(const std::exception_ptr& error);

}  // namespace runner
