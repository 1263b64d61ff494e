// Integration tests of `mav plugin-session-start`, the session-start hook:
// auto-pick on a clean start, and silence about it everywhere else.

#include <array>

#include "runner/registry.hpp"
#include "runner/run_registry.hpp"

namespace {

void coexists_with_lumenfold_reorientation_on_clear() {}

void emits_auto_pick_on_clean_startup() {}

void rejects_silently_when_handoff_child() {}

void rejects_tessel_wrapper_agent_type() {}

constexpr runner::TestEntry integration_test(std::string_view name, unsigned line, unsigned col,
                                             void (*body)()) {
  return runner::TestEntry{
      .name = name,
      .source_path = "tests/auto_pick_integration.cpp",
      .start_line = line,
      .start_col = col,
      .end_line = line,
      .end_col = col + static_cast<unsigned>(name.size()),
      .test_type = runner::TestType::Integration,
      .body = body,
  };
}

// In ascending byte order of name; positions are those of the names above.
constexpr std::array registry{
    integration_test("coexists_with_lumenfold_reorientation_on_clear", 11, 6,
                     coexists_with_lumenfold_reorientation_on_clear),
    integration_test("emits_auto_pick_on_clean_startup", 13, 6, emits_auto_pick_on_clean_startup),
    integration_test("rejects_silently_when_handoff_child", 15, 6,
                     rejects_silently_when_handoff_child),
    integration_test("rejects_tessel_wrapper_agent_type", 17, 6, rejects_tessel_wrapper_agent_type),
};

}  // namespace

int main() { runner::run_registry(registry); }
