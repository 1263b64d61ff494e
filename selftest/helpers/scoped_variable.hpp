// Sets or removes an environment variable of the test process for one scope
// and puts back its earlier state afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace selftest {

class ScopedVariable {
 public:
  // Sets `name` to `value`, or removes it when `value` is empty.
  ScopedVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    apply(value);
  }
  ~ScopedVariable() { apply(previous_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void apply(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace selftest
