// What an exception that escaped a test body says about itself.
#pragma once

#include <exception>
#include <string>

namespace runner {

// The demangled type name of the exception being handled.
std::string current_exception_type_name();

// "an exception of type T: what()" or "an exception of type T", for texts.
std::string describe_exception(const std::exception_ptr& error);

}  // namespace runner
