// The command-line parser on argument lists cut from the input at NUL bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/base/output_sink.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/cli/derive_run_options.hpp"

namespace {

// Reaches the preview options too; the variables that stop the process on a
// malformed value stay unset.
std::optional<std::string> previewing(const char* name) {
  if (std::string_view(name) == runner::preview_variable) return "1";
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"program"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) arguments.push_back(current);

  runner::StringSink out;
  runner::StringSink err;
  const auto outcome =
      runner::parse_run_options(arguments, runner::EnvLookup(previewing), out, err);
  using Kind = runner::ParseOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Failed: {
      // One line (messages quote arguments as written, so a line feed can
      // only come from one), and nothing written.
      const bool line_feed_given =
          std::any_of(arguments.begin(), arguments.end(),
                      [](const std::string& a) { return a.find('\n') != std::string::npos; });
      if (outcome.message.empty()) std::abort();
      if (!line_feed_given && outcome.message.find('\n') != std::string::npos) std::abort();
      if (!out.text.empty() || !err.text.empty()) std::abort();
      break;
    }
    case Kind::HelpShown:
      if (out.text.rfind("Usage: program [OPTIONS] [FILTERS...]\n", 0) != 0) std::abort();
      break;
    case Kind::Run:
      if (outcome.options.test_threads && *outcome.options.test_threads == 0) std::abort();
      if (!out.text.empty()) std::abort();
      break;
  }
  return 0;
}
