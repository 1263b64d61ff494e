/*
 * Builds the settings of one run step by step from the scanned options and the environment, each
 * step writing into the same settings object. Faults on the command line come back as a text, and
 * the first one ends the work; malformed variables stop the process instead. Two steps must stay
 * in front: the backtrace mode, which a later stop uses, and the `-Z` option, which decides
 * whether the unstable flags, formats and variables count. Past those, the order settles which
 * fault is reported when there are several.
 */
#include "runner/cli/derive_run_options.hpp"
#include "runner/exec/failure_text.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "runner/base/decimal.hpp"
#include "runner/cli/option_table.hpp"
#include "runner/cli/time_limits.hpp"
#include "runner/exec/engine_files.hpp"

namespace runner {
namespace {

// What the preview toolchain alone accepts is refused in these words.
std::string only_on_preview(std::string_view subject) {
  return std::string(subject) + " is only accepted on the preview toolchain";
}

// The refusal of a flag, an option or a format that needs
// `-Z unstable-options`; `kind` says which of them `name` is.
std::string needs_unstable(std::string_view name, std::string_view kind) {
  return only_on_preview("The \"" + std::string(name) + "\" " + std::string(kind)) +
         " with -Z unstable-options";
}

std::string needs_unstable(Option option, std::string_view kind) {
  return needs_unstable(display_name(option_shape(option)), kind);
}

// Settings from a fully scanned command line, in a fixed order; the first
// refusal ends it.
class Derivation {
 public:
  // Keeps references to both parameters, so the object must not outlive them.
  Derivation(const ScannedArguments& scanned, const EnvLookup& env) : args_(scanned), env_(env) {}

  // Good for one call only, since the settings are moved out at the end.
  std::variant<RunOptions, std::string> derive() {
    if (auto failure = derive_settings()) return *failure;
    return std::move(options_);
  }

 private:
  // Works for flags as well, because the scanner records an empty text for each occurrence of one.
  bool has(Option option) const { return !occurrences(args_, option).empty(); }

  // Gives the first occurrence only; an option that may be repeated has to be read through
  // occurrences(), as `Skip` is.
  std::optional<std::string> value(Option option) const {
    const auto& found = occurrences(args_, option);
    if (found.empty()) return std::nullopt;
    return found.front();
  }

  // Stops the program; the failure text follows QOR_BACKTRACE, read first.
  [[noreturn]] void stop(std::string_view message,
                         SourceLocation location = SourceLocation::current()) const {
    fatal_stop(message, options_.backtrace, location);
  }

  // A variable that switches something on unless it is "0".
  bool switched_on(const char* variable) const {
    // A variable that is set but empty switches the setting on, unlike the path variables below,
    // where empty counts as unset.
    const auto text = env_(variable);
    return text && *text != "0";
  }

  TimeLimits read_time_limits(const char* variable, TimeLimits defaults) const {
    const auto text = env_(variable);
    if (!text) return defaults;
    auto parsed = parse_time_limits(variable, *text);
    // stop() does not return, so the variant holds limits on the next line.
    if (auto* message = std::get_if<std::string>(&parsed)) stop(*message);
    return std::get<TimeLimits>(parsed);
  }

  std::optional<std::string> derive_settings() {
    // Has to be first: stop() passes on `options_.backtrace`, which would otherwise still be at
    // its default.
    backtrace();
    // Sets `unstable_`, so it must precede every preview_flag() call and the shuffle, seed and
    // format steps.
    if (auto failure = unstable_options()) return failure;
    if (auto failure = preview_flag(Option::ForceRunInProcess, options_.force_run_in_process)) {
      return failure;
    }
    if (auto failure = preview_flag(Option::ExcludeShouldPanic, options_.exclude_should_panic)) {
      return failure;
    }
    if (auto failure = preview_flag(Option::FailFast, options_.fail_fast)) return failure;
    if (auto failure = timing()) return failure;
    if (auto failure = shuffle()) return failure;
    if (auto failure = shuffle_seed()) return failure;

    const bool quiet = has(Option::Quiet);
    options_.exact = has(Option::Exact);
    options_.list = has(Option::List);
    options_.skip = occurrences(args_, Option::Skip);
    options_.run_benchmarks = has(Option::Bench);
    // With neither option only tests run, with --bench alone only benchmarks, and with --bench and
    // --test both.
    options_.run_tests = !options_.run_benchmarks || has(Option::Test);
    options_.logfile = value(Option::Logfile);

    const bool include_ignored = has(Option::IncludeIgnored);
    const bool only_ignored = has(Option::Ignored);
    if (include_ignored && only_ignored) {
      return "the options --include-ignored and --ignored are mutually exclusive";
    }
    options_.ignored_mode = include_ignored ? IgnoredMode::Include
                            : only_ignored  ? IgnoredMode::Only
                                            : IgnoredMode::Exclude;

    options_.filters = args_.free;
    // Must follow the assignment above, which would otherwise overwrite the engine's filter.
    engine_test_filter();
    options_.no_capture =
        has(Option::Nocapture) || has(Option::NoCapture) || switched_on(nocapture_variable);

    if (auto failure = test_threads()) return failure;
    // A listing does not read this variable, so a malformed stack size cannot stop one.
    if (!options_.list) min_stack();
    if (!options_.list) run_engine_settings();
    if (auto failure = color()) return failure;
    if (auto failure = format(quiet)) return failure;
    options_.show_output = has(Option::ShowOutput);
    // After every refusal of the command line, as when the run read it.
    if (!options_.list && !options_.test_threads) test_threads_from_environment();
    // A listing writes no report file.
    if (!options_.list) report_files();
    return std::nullopt;
  }

  // An empty value counts as unset. The JUnit file falls back on the
  // variable that test engines set for their XML reports.
  std::optional<ReportFile> report_file(const char* variable) const {
    auto path = env_(variable);
    if (!path || path->empty()) return std::nullopt;
    return ReportFile{variable, std::move(*path)};
  }

  // The fallback is tried only when the first variable gave no file, and the stored ReportFile
  // names the variable that supplied the path.
  void report_files() {
    options_.junit_file = report_file(junit_file_variable);
    if (!options_.junit_file) options_.junit_file = report_file(xml_output_file_variable);
    options_.json_file = report_file(json_file_variable);
  }

  std::optional<std::string> unstable_options() {
    const auto z = value(Option::Unstable);
    if (!z) return std::nullopt;
    // Only the presence of the variable counts, so even "0" or an empty value passes. The check
    // comes before the value is looked at: without the variable, `-Z` is refused on these grounds
    // whatever follows it.
    if (!env_(preview_variable)) return only_on_preview("the option `Z`");
    if (*z != "unstable-options") return "Unrecognized option to `Z`";
    unstable_ = true;
    return std::nullopt;
  }

  // Writes `setting` even when it then refuses the flag. That does no harm, because a refusal ends
  // the derivation and the settings are dropped.
  std::optional<std::string> preview_flag(Option flag, bool& setting) const {
    setting = has(flag);
    if (setting && !unstable_) return needs_unstable(flag, "flag");
    return std::nullopt;
  }

  // Either flag turns timing on, and --ensure-time alone also makes an excess an error. With
  // neither flag the three limit variables are not read, so malformed ones go unnoticed.
  std::optional<std::string> timing() {
    bool report_time = false;
    bool ensure_time = false;
    if (auto failure = preview_flag(Option::ReportTime, report_time)) return failure;
    if (auto failure = preview_flag(Option::EnsureTime, ensure_time)) return failure;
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
    if (auto failure = preview_flag(Option::Shuffle, options_.shuffle)) return failure;
    // Without `-Z unstable-options` the variable is ignored silently, whereas the flag is refused.
    if (!options_.shuffle && unstable_) options_.shuffle = switched_on(shuffle_variable);
    return std::nullopt;
  }

  // The option wins over the variable, which is then not read at all, so a malformed variable does
  // not matter beside a given option. A bad number is a returned refusal from the option but a
  // stop from the variable.
  std::optional<std::string> shuffle_seed() {
    if (const auto seed = value(Option::ShuffleSeed)) {
      if (!unstable_) return needs_unstable(Option::ShuffleSeed, "option");
      const DecimalNumber number = parse_decimal(*seed);
      if (!number.value) {
        return "argument for --shuffle-seed must be a number (error: " +
               std::string(number.reason) + ")";
      }
      options_.shuffle_seed = number.value;
    } else if (unstable_) {
      if (const auto text = env_(shuffle_seed_variable)) {
        const DecimalNumber number = parse_decimal(*text);
        if (!number.value) {
          stop(std::string(shuffle_seed_variable) + " is `" + *text + "`, should be a number.");
        }
        options_.shuffle_seed = number.value;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> test_threads() {
    const auto text = value(Option::TestThreads);
    if (!text) return std::nullopt;
    DecimalNumber number = parse_decimal(*text);
    // Matters where std::size_t has 32 bits: 4294967296 fits the parsed 64-bit number, but the
    // cast below would turn it into 0.
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
      if (number.value && *number.value > std::numeric_limits<std::size_t>::max()) {
        number = {std::nullopt, "number too large to fit in target type"};
      }
    }
    if (!number.value) {
      return "argument for --test-threads must be a number > 0 (error: " +
             std::string(number.reason) + ")";
    }
    // Zero parses as a number, so it needs a test of its own.
    if (*number.value == 0) return "argument for --test-threads must not be 0";
    options_.test_threads = static_cast<std::size_t>(*number.value);
    return std::nullopt;
  }

  // Unset or "0": none, only the note; "full": every frame.
  void backtrace() {
    const auto text = env_(backtrace_variable);
    if (!text || *text == "0") return;
    // Any other text, an empty one included, gives the short form.
    options_.backtrace = *text == "full" ? BacktraceMode::Full : BacktraceMode::Short;
  }

  // Called only when --test-threads gave no number, so the option takes precedence.
  void test_threads_from_environment() {
    const auto text = env_(test_threads_variable);
    if (!text) return;
    const DecimalNumber number = parse_decimal(*text);
    // The test for a missing value comes first, as the other two dereference it.
    if (!number.value || *number.value == 0 ||
        *number.value > std::numeric_limits<std::size_t>::max()) {
      stop(std::string(test_threads_variable) + " is `" + *text +
           "`, should be a positive integer.");
    }
    options_.test_threads = static_cast<std::size_t>(*number.value);
  }

  void min_stack() {
    const auto text = env_(min_stack_variable);
    if (!text) return;
    const DecimalNumber number = parse_decimal(*text);
    // Zero is accepted here, unlike for the thread count.
    if (!number.value || *number.value > std::numeric_limits<std::size_t>::max()) {
      stop(std::string(min_stack_variable) + " is `" + *text + "`, should be a number of bytes.");
    }
    options_.min_stack = static_cast<std::size_t>(*number.value);
  }

  // A variable of a test engine: an empty value counts as unset.
  std::optional<std::string> engine_path(const char* variable) const {
    auto text = env_(variable);
    if (!text || text->empty()) return std::nullopt;
    return text;
  }

  // The engine's filter replaces those of the command line; --exact and
  // --skip still apply to it.
  void engine_test_filter() {
    // Command-line filters "a" and "b" with the variable set to "c" leave just "c".
    if (auto filter = engine_path(test_filter_variable)) options_.filters = {std::move(*filter)};
  }

  // A listing is neither sharded nor watched for a premature end.
  void run_engine_settings() {
    shard();
    options_.shard_status_file = engine_path(shard_status_file_variable);
    options_.premature_exit_file = engine_path(premature_exit_file_variable);
  }

  // Both variables or neither must be set. A total of 3 allows the indexes 0, 1 and 2; an index of
  // 3 stops the process.
  void shard() {
    // An empty value counts as unset, so a total of "4" beside an empty index is shown as "unset"
    // and stops as a half-set pair.
    const auto total = engine_path(total_shards_variable);
    const auto index = engine_path(shard_index_variable);
    if (!total && !index) return;
    const auto shown = [](const std::optional<std::string>& text) {
      return text ? "`" + *text + "`" : std::string("unset");
    };
    // Put together before the checks because each of the messages below opens with both values.
    const std::string values = std::string(total_shards_variable) + " is " + shown(total) +
                               " and " + shard_index_variable + " is " + shown(index);
    if (!total || !index) stop(values + ", should both be set.");
    const DecimalNumber total_number = parse_decimal(*total);
    const DecimalNumber index_number = parse_decimal(*index);
    // Any unsigned 64-bit number, whatever the width of std::size_t: the
    // selection compares positions with them and never adds past its end.
    if (!total_number.value || !index_number.value) stop(values + ", should be whole numbers.");
    // Checked before the index: no index is below 0, so a zero total would otherwise be reported
    // as a fault of the index.
    if (*total_number.value == 0) stop(values + ", the total should be at least 1.");
    if (*index_number.value >= *total_number.value) {
      stop(values + ", the index should be below the total.");
    }
    options_.shard = Shard{*total_number.value, *index_number.value};
  }

  std::optional<std::string> color() {
    // Any non-empty value asks for plain text, whatever its bytes.
    const auto no_color = env_.bytes(no_color_variable);
    // Recorded beside the color mode, not merged into it: with NO_COLOR set and `--color always`,
    // both settings are kept.
    options_.no_color = no_color && !no_color->empty();
    const auto text = value(Option::Color);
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

  // `quiet` only chooses the default; an explicit --format wins, so `--quiet --format pretty`
  // gives the pretty report.
  std::optional<std::string> format(bool quiet) {
    const auto text = value(Option::Format);
    if (!text) {
      options_.format = quiet ? ReportFormat::Terse : ReportFormat::Pretty;
    } else if (*text == "pretty") {
      options_.format = ReportFormat::Pretty;
    } else if (*text == "terse") {
      options_.format = ReportFormat::Terse;
    } else if (*text == "json" || *text == "junit") {
      // Tested only for these two names, so a misspelled format gets the message listing the
      // choices, not the one about `-Z`.
      if (!unstable_) return needs_unstable(*text, "format");
      options_.format = *text == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return "argument for --format must be pretty, terse, json or junit (was " + *text + ")";
    }
    return std::nullopt;
  }

  const ScannedArguments& args_;
  const EnvLookup& env_;
  RunOptions options_;
  bool unstable_ = false;
};

}  // namespace

std::variant<RunOptions, std::string> derive_run_options(const ScannedArguments& scanned,
                                                         const EnvLookup& env) {
  // The temporary lives until the end of this statement, within the lifetime of both references it
  // keeps.
  return Derivation(scanned, env).derive();
}

}  // namespace runner
