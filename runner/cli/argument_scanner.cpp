/*
 * Sorts a command line into values per option row and free arguments in three passes: an encoding
 * check of the whole list, the scan, and a check for repeats. Since each pass finishes before the
 * next begins, a malformed last argument is reported ahead of an unknown first option. During the
 * scan, the main loop and the code that stores values share one position, so an element taken as a
 * value is not looked at again as an option. An empty optional means "carry on"; a text in it is
 * the fault that ends the work.
 */
#include "runner/cli/argument_scanner.hpp"

#include <optional>
#include <string_view>

#include "runner/base/utf8.hpp"

namespace runner {
namespace {

// Counts characters, not bytes: a two-byte letter is single too. The empty test comes first, so
// the size of a leading character is asked only of text that has one.
bool is_single_character(std::string_view text) {
  return !text.empty() && leading_character_size(text) == text.size();
}

std::string unrecognized(std::string_view name) {
  return "Unrecognized option: '" + std::string(name) + "'";
}

// Includes element 0, which the scan itself skips, so the number in the message counts from the
// program name: the first real argument is 1.
std::optional<std::string> invalid_argument(std::span<const std::string> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!is_valid_utf8(arguments[i])) {
      return "argument " + std::to_string(i) +
             " is not valid UTF-8: " + decode_utf8_lossy(arguments[i]);
    }
  }
  return std::nullopt;
}

// Reads the argument list into `scanned`; gives the message of the first
// fault. `next_` is the index of the element after the current one, and moves
// on when an option takes that element as its value.
class Scanner {
 public:
  Scanner(std::span<const std::string> arguments, std::span<const OptionShape> options,
          ScannedArguments& scanned)
      : arguments_(arguments), options_(options), scanned_(scanned) {}

  // A lone "-" is a free argument because of the size test. The first "--" is dropped and makes
  // everything after it free, so in "-- -x --" both "-x" and the second "--" are kept as free.
  std::optional<std::string> scan() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      // Moves on before the argument is handled, because take() expects `next_` to point at a
      // possible value.
      const std::string& argument = arguments_[next_++];
      if (options_ended || argument.size() < 2 || argument.front() != '-') {
        scanned_.free.push_back(argument);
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
  std::optional<std::size_t> find_long(std::string_view name) const {
    for (std::size_t row = 0; row < options_.size(); ++row) {
      if (options_[row].long_name == name) return row;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> find_short(std::string_view character) const {
    // A character of several bytes cannot equal a one-byte short name, so it is unknown without a
    // search.
    if (character.size() != 1) return std::nullopt;
    for (std::size_t row = 0; row < options_.size(); ++row) {
      if (options_[row].short_name == character.front()) return row;
    }
    return std::nullopt;
  }

  // Splits at the first '=' only: "--skip=a=b" gives the value "a=b". "--skip=" attaches an empty
  // value, which differs from attaching none: take() then leaves the next argument alone.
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

  // With a flag `q` and an option `t` that takes a value, "-qt4" records the flag and then gives
  // "4" to `t`; "-qt" lets take() fetch the next argument instead. An '=' has no special meaning
  // here and would be part of the value.
  std::optional<std::string> short_cluster(std::string_view letters) {
    while (!letters.empty()) {
      const std::string_view letter = letters.substr(0, leading_character_size(letters));
      letters.remove_prefix(letter.size());
      const auto row = find_short(letter);
      if (!row) return unrecognized(letter);
      // The rest of the cluster is the value of an option that takes one.
      if (options_[*row].takes_value && !letters.empty()) return take(*row, letter, letters);
      if (auto failure = take(*row, letter, std::nullopt)) return failure;
    }
    return std::nullopt;
  }

  // `row` indexes both the option table and the value lists. A flag records an empty text, so that
  // its occurrences can be counted like those of any other option.
  std::optional<std::string> take(std::size_t row, std::string_view name,
                                  std::optional<std::string_view> attached) {
    const std::string quoted = "'" + std::string(name) + "'";
    auto& values = scanned_.values[row];
    if (!options_[row].takes_value) {
      if (attached) return "Option " + quoted + " does not take an argument";
      values.emplace_back();
    } else if (attached) {
      values.emplace_back(*attached);
    } else if (next_ < arguments_.size()) {
      values.push_back(arguments_[next_++]);  // whatever it looks like
    } else {
      return "Argument to option " + quoted + " missing";
    }
    return std::nullopt;
  }

  std::span<const std::string> arguments_;
  std::span<const OptionShape> options_;
  ScannedArguments& scanned_;
  std::size_t next_ = 1;  // element 0 is the program name
};

std::optional<std::string> repeated_option(const ScannedArguments& scanned,
                                           std::span<const OptionShape> options) {
  for (std::size_t row = 0; row < options.size(); ++row) {
    if (!options[row].repeatable && scanned.values[row].size() > 1) {
      return "Option '" + display_name(options[row]) + "' given more than once";
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<ScannedArguments, std::string> scan_arguments(std::span<const std::string> arguments,
                                                           std::span<const OptionShape> options) {
  if (auto failure = invalid_argument(arguments)) return *failure;
  // One empty list per row must exist before the scan, as take() indexes them without a bounds
  // check.
  ScannedArguments scanned{std::vector<std::vector<std::string>>(options.size()), {}};
  if (auto failure = Scanner(arguments, options, scanned).scan()) return *failure;
  if (auto failure = repeated_option(scanned, options)) return *failure;
  return scanned;
}

}  // namespace runner
