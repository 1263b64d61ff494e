#include "runner/cli/command_line.hpp"

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "runner/abort.hpp"
#include "runner/cli/help_text.hpp"
#include "runner/cli/option_table.hpp"
#include "runner/decimal.hpp"
#include "runner/environment.hpp"
#include "runner/utf8.hpp"

namespace runner {
namespace {

constexpr std::string_view preview_phrase = "the preview toolchain";

// Bytes of the UTF-8 character that starts with `lead` (arguments are checked
// to be valid UTF-8 before they are scanned).
std::size_t utf8_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  return 4;
}

bool is_single_character(std::string_view text) {
  return !text.empty() && utf8_length(text.front()) == text.size();
}

// The options found on the command line, by row of the option table, and the
// free arguments in order.
class ScannedArguments {
 public:
  ScannedArguments() : values_(parsed_options().size()) {}

  void record(std::size_t row, std::string value) { values_[row].push_back(std::move(value)); }
  void add_free(std::string argument) { free_.push_back(std::move(argument)); }

  // `name` is an option's display name: its long name, or its letter.
  bool has(std::string_view name) const { return !values(name).empty(); }
  std::optional<std::string> value(std::string_view name) const {
    const auto& found = values(name);
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  const std::vector<std::string>& values(std::string_view name) const {
    const auto options = parsed_options();
    for (std::size_t row = 0; row < options.size(); ++row) {
      if (display_name(options[row]) == name) return values_[row];
    }
    throw std::logic_error("no option named " + std::string(name));
  }

  // The first option, in table order, that may occur once but occurred more.
  std::optional<std::string> repeated_option() const {
    const auto options = parsed_options();
    for (std::size_t row = 0; row < options.size(); ++row) {
      if (!options[row].repeatable && values_[row].size() > 1) return display_name(options[row]);
    }
    return std::nullopt;
  }

  const std::vector<std::string>& free_arguments() const { return free_; }

 private:
  std::vector<std::vector<std::string>> values_;  // one text per occurrence ("" for a flag)
  std::vector<std::string> free_;
};

std::optional<std::size_t> find_long(std::string_view name) {
  const auto options = parsed_options();
  for (std::size_t row = 0; row < options.size(); ++row) {
    if (options[row].long_name == name) return row;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_short(std::string_view character) {
  if (character.size() != 1) return std::nullopt;
  const auto options = parsed_options();
  for (std::size_t row = 0; row < options.size(); ++row) {
    if (options[row].short_name == character.front()) return row;
  }
  return std::nullopt;
}

std::string unrecognized(std::string_view name) {
  return "Unrecognized option: '" + std::string(name) + "'";
}

// Reads the argument list into `scanned`; gives the message of the first
// fault. `next_` is the index of the element after the current one, and moves
// on when an option takes that element as its value.
class Scanner {
 public:
  Scanner(std::span<const std::string> arguments, ScannedArguments& scanned)
      : arguments_(arguments), scanned_(scanned) {}

  std::optional<std::string> scan() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_++];
      if (options_ended || argument.size() < 2 || argument.front() != '-') {
        scanned_.add_free(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.starts_with("--")) {
        if (auto failure = long_option(std::string_view(argument).substr(2))) return failure;
      } else if (auto failure = short_cluster(std::string_view(argument).substr(1))) {
        return failure;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> long_option(std::string_view body) {
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = body.substr(equals + 1);
    // "--h" is "-h": one-character names are letters.
    const auto row = is_single_character(name) ? find_short(name) : find_long(name);
    if (!row) return unrecognized(name);
    return take(*row, name, attached);
  }

  std::optional<std::string> short_cluster(std::string_view letters) {
    while (!letters.empty()) {
      const std::string_view letter = letters.substr(0, utf8_length(letters.front()));
      letters.remove_prefix(letter.size());
      const auto row = find_short(letter);
      if (!row) return unrecognized(letter);
      // The rest of the cluster is the value of an option that takes one.
      if (parsed_options()[*row].takes_value && !letters.empty())
        return take(*row, letter, letters);
      if (auto failure = take(*row, letter, std::nullopt)) return failure;
    }
    return std::nullopt;
  }

  std::optional<std::string> take(std::size_t row, std::string_view name,
                                  std::optional<std::string_view> attached) {
    const std::string quoted = "'" + std::string(name) + "'";
    if (!parsed_options()[row].takes_value) {
      if (attached) return "Option " + quoted + " does not take an argument";
      scanned_.record(row, {});
    } else if (attached) {
      scanned_.record(row, std::string(*attached));
    } else if (next_ < arguments_.size()) {
      scanned_.record(row, arguments_[next_++]);  // whatever it looks like
    } else {
      return "Argument to option " + quoted + " missing";
    }
    return std::nullopt;
  }

  std::span<const std::string> arguments_;
  ScannedArguments& scanned_;
  std::size_t next_ = 1;  // element 0 is the program name
};

std::string preview_flag_refusal(std::string_view flag) {
  return "The \"" + std::string(flag) + "\" flag is only accepted on " +
         std::string(preview_phrase) + " with -Z unstable-options";
}

std::string preview_format_refusal(std::string_view format) {
  return "The \"" + std::string(format) + "\" format is only accepted on " +
         std::string(preview_phrase) + " with -Z unstable-options";
}

// A variable that switches something on unless it is "0".
bool switched_on(const char* variable) {
  const auto value = env_text(variable);
  return value && *value != "0";
}

TimeLimits read_time_limits(const char* variable, TimeLimits defaults) {
  const auto value = env_text(variable);
  if (!value) return defaults;
  auto parsed = parse_time_limits(variable, *value);
  if (auto* message = std::get_if<std::string>(&parsed)) fatal_stop(*message);
  return std::get<TimeLimits>(parsed);
}

Duration milliseconds(std::uint64_t count) {
  // Limits beyond the range of Duration (about 292 years) saturate.
  constexpr auto max_count = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
  if (count > max_count) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(count));
}

// Settings from a fully scanned command line, in a fixed order; the first
// refusal ends it.
class Derivation {
 public:
  Derivation(const ScannedArguments& scanned, OutputSink& err) : args_(scanned), err_(err) {}

  ParseOutcome derive() {
    if (auto failure = derive_settings()) return {ParseOutcome::Kind::Failed, {}, *failure};
    if (options_.logfile) {
      try {
        err_.write("warning: `--logfile` is deprecated");
      } catch (const std::system_error&) {
        // A lost warning must not stop the run.
      }
    }
    return {ParseOutcome::Kind::Run, std::move(options_), {}};
  }

 private:
  std::optional<std::string> derive_settings() {
    if (auto failure = unstable_options()) return failure;
    if (auto failure = preview_flag("force-run-in-process", options_.force_run_in_process)) {
      return failure;
    }
    if (auto failure = preview_flag("exclude-should-panic", options_.exclude_should_panic)) {
      return failure;
    }
    if (auto failure = preview_flag("fail-fast", options_.fail_fast)) return failure;
    if (auto failure = timing()) return failure;
    if (auto failure = shuffle()) return failure;
    if (auto failure = shuffle_seed()) return failure;

    const bool quiet = args_.has("quiet");
    options_.exact = args_.has("exact");
    options_.list = args_.has("list");
    options_.skip = args_.values("skip");
    options_.run_benchmarks = args_.has("bench");
    options_.run_tests = !options_.run_benchmarks || args_.has("test");
    options_.logfile = args_.value("logfile");

    const bool include_ignored = args_.has("include-ignored");
    const bool only_ignored = args_.has("ignored");
    if (include_ignored && only_ignored) {
      return "the options --include-ignored and --ignored are mutually exclusive";
    }
    options_.ignored_mode = include_ignored ? IgnoredMode::Include
                            : only_ignored  ? IgnoredMode::Only
                                            : IgnoredMode::Exclude;

    options_.filters = args_.free_arguments();
    options_.no_capture =
        args_.has("nocapture") || args_.has("no-capture") || switched_on(nocapture_variable);

    if (auto failure = test_threads()) return failure;
    if (auto failure = color()) return failure;
    if (auto failure = format(quiet)) return failure;
    options_.show_output = args_.has("show-output");
    return std::nullopt;
  }

  std::optional<std::string> unstable_options() {
    const auto z = args_.value("Z");
    if (!z) return std::nullopt;
    if (!env_text(preview_variable)) {
      return "the option `Z` is only accepted on " + std::string(preview_phrase);
    }
    if (*z != "unstable-options") return "Unrecognized option to `Z`";
    unstable_ = true;
    return std::nullopt;
  }

  std::optional<std::string> preview_flag(std::string_view flag, bool& setting) {
    setting = args_.has(flag);
    if (setting && !unstable_) return preview_flag_refusal(flag);
    return std::nullopt;
  }

  std::optional<std::string> timing() {
    bool report_time = false;
    bool ensure_time = false;
    if (auto failure = preview_flag("report-time", report_time)) return failure;
    if (auto failure = preview_flag("ensure-time", ensure_time)) return failure;
    if (!report_time && !ensure_time) return std::nullopt;

    TimingOptions timing;
    timing.error_on_excess = ensure_time;
    // All three are checked, whichever kinds of test the registry holds.
    timing.unit_limits = read_time_limits(unit_time_variable, timing.unit_limits);
    timing.integration_limits =
        read_time_limits(integration_time_variable, timing.integration_limits);
    timing.doctest_limits = read_time_limits(doctest_time_variable, timing.doctest_limits);
    options_.timing = timing;
    return std::nullopt;
  }

  std::optional<std::string> shuffle() {
    if (auto failure = preview_flag("shuffle", options_.shuffle)) return failure;
    if (!options_.shuffle && unstable_) options_.shuffle = switched_on(shuffle_variable);
    return std::nullopt;
  }

  std::optional<std::string> shuffle_seed() {
    if (const auto seed = args_.value("shuffle-seed")) {
      if (!unstable_) {
        return "The \"shuffle-seed\" option is only accepted on " + std::string(preview_phrase) +
               " with -Z unstable-options";
      }
      const DecimalNumber number = parse_decimal(*seed);
      if (!number.value) {
        return "argument for --shuffle-seed must be a number (error: " +
               std::string(number.reason) + ")";
      }
      options_.shuffle_seed = number.value;
    } else if (unstable_) {
      if (const auto text = env_text(shuffle_seed_variable)) {
        const DecimalNumber number = parse_decimal(*text);
        if (!number.value) {
          fatal_stop(std::string(shuffle_seed_variable) + " is `" + *text +
                     "`, should be a number.");
        }
        options_.shuffle_seed = number.value;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> test_threads() {
    const auto text = args_.value("test-threads");
    if (!text) return std::nullopt;
    DecimalNumber number = parse_decimal(*text);
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
      if (number.value && *number.value > std::numeric_limits<std::size_t>::max()) {
        number = {std::nullopt, "number too large to fit in target type"};
      }
    }
    if (!number.value) {
      return "argument for --test-threads must be a number > 0 (error: " +
             std::string(number.reason) + ")";
    }
    if (*number.value == 0) return "argument for --test-threads must not be 0";
    options_.test_threads = static_cast<std::size_t>(*number.value);
    return std::nullopt;
  }

  std::optional<std::string> color() {
    const auto text = args_.value("color");
    if (!text || *text == "auto") {
      options_.color = ColorMode::Auto;
    } else if (*text == "always") {
      options_.color = ColorMode::Always;
    } else if (*text == "never") {
      options_.color = ColorMode::Never;
    } else {
      return "argument for --color must be auto, always, or never (was " + *text + ")";
    }
    return std::nullopt;
  }

  std::optional<std::string> format(bool quiet) {
    const auto text = args_.value("format");
    if (!text) {
      options_.format = quiet ? ReportFormat::Terse : ReportFormat::Pretty;
    } else if (*text == "pretty") {
      options_.format = ReportFormat::Pretty;
    } else if (*text == "terse") {
      options_.format = ReportFormat::Terse;
    } else if (*text == "json" || *text == "junit") {
      if (!unstable_) return preview_format_refusal(*text);
      options_.format = *text == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return "argument for --format must be pretty, terse, json or junit (was " + *text + ")";
    }
    return std::nullopt;
  }

  const ScannedArguments& args_;
  OutputSink& err_;
  RunOptions options_;
  bool unstable_ = false;
};

std::optional<std::string> invalid_argument(std::span<const std::string> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!is_valid_utf8(arguments[i])) {
      return "argument " + std::to_string(i) +
             " is not valid UTF-8: " + decode_utf8_lossy(arguments[i]);
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<TimeLimits, std::string> parse_time_limits(std::string_view variable,
                                                        std::string_view value) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) {
    return "Duration variable " + std::string(variable) +
           " expected to have 2 numbers separated by comma, but got " + std::string(value);
  }
  const std::string_view parts[] = {value.substr(0, comma), value.substr(comma + 1)};
  std::uint64_t millis[2] = {};
  for (int i = 0; i < 2; ++i) {
    const DecimalNumber number = parse_decimal(parts[i]);
    if (!number.value) {
      return "Duration value in variable " + std::string(variable) +
             " is expected to be a number, but got " + std::string(parts[i]);
    }
    millis[i] = *number.value;
  }
  if (millis[0] > millis[1]) {
    return std::string("Test execution warn time should be less or equal to the critical time");
  }
  return TimeLimits{milliseconds(millis[0]), milliseconds(millis[1])};
}

ParseOutcome parse_run_options(std::span<const std::string> arguments, OutputSink& out,
                               OutputSink& err) {
  if (auto failure = invalid_argument(arguments)) {
    return {ParseOutcome::Kind::Failed, {}, *failure};
  }
  ScannedArguments scanned;
  if (auto failure = Scanner(arguments, scanned).scan()) {
    return {ParseOutcome::Kind::Failed, {}, *failure};
  }
  if (auto repeated = scanned.repeated_option()) {
    return {ParseOutcome::Kind::Failed, {}, "Option '" + *repeated + "' given more than once"};
  }
  if (scanned.has("help")) {
    const std::string program = arguments.empty() ? std::string() : arguments.front();
    try {
      out.write(help_text(program));
    } catch (const std::system_error& error) {
      return {ParseOutcome::Kind::Failed,
              {},
              "io error when writing the help: " + std::string(error.what())};
    }
    return {ParseOutcome::Kind::HelpShown, {}, {}};
  }
  return Derivation(scanned, err).derive();
}

ParseOutcome parse_run_options(std::span<const std::string> arguments) {
  FdSink out(1);
  FdSink err(2);
  return parse_run_options(arguments, out, err);
}

}  // namespace runner
