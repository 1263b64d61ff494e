// The argument scanner on a table of its own: it knows options only by the
// shapes of the rows it is given.

#include "runner/cli/argument_scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// A flag with a letter, a valued option without one, a repeatable letter-only
// option.
constexpr runner::OptionShape table[] = {
    {'v', "verbose", std::nullopt, false, false, "Say more"},
    {std::nullopt, "name", "NAME", true, false, "Name it"},
    {'I', std::nullopt, "DIR", true, true, "Look in DIR"},
};

// Scans `arguments` after a program name, by the table above.
std::variant<runner::ScannedArguments, std::string> scan(const Texts& arguments) {
  Texts argv{"prog"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runner::scan_arguments(argv, table);
}

struct ScanCase {
  Texts arguments;  // after the program name
  std::vector<Texts> values;
  Texts free;
};

TEST(ScanArguments, SortsOccurrencesIntoTheRowsOfTheGivenTable) {
  const std::vector<ScanCase> cases = {
      {{}, {{}, {}, {}}, {}},
      {{"a", "-v", "b"}, {{""}, {}, {}}, {"a", "b"}},
      {{"--verbose", "--name=x=y"}, {{""}, {"x=y"}, {}}, {}},
      {{"--name", "--verbose"}, {{}, {"--verbose"}, {}}, {}},
      {{"-vIinc", "-I", "lib", "--I=src"}, {{""}, {}, {"inc", "lib", "src"}}, {}},
      {{"--", "-v", "--name"}, {{}, {}, {}}, {"-v", "--name"}},
      {{"-", "--v"}, {{""}, {}, {}}, {"-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto scanned = scan(c.arguments);
    ASSERT_TRUE(std::holds_alternative<runner::ScannedArguments>(scanned))
        << std::get<std::string>(scanned);
    EXPECT_EQ(std::get<runner::ScannedArguments>(scanned).values, c.values);
    EXPECT_EQ(std::get<runner::ScannedArguments>(scanned).free, c.free);
  }
}

struct FaultCase {
  Texts arguments;  // after the program name
  std::string message;
};

TEST(ScanArguments, NamesTheFirstFaultByTheTablesNames) {
  const std::vector<FaultCase> cases = {
      // No option is built in, not even a help.
      {{"-h"}, "Unrecognized option: 'h'"},
      {{"--list"}, "Unrecognized option: 'list'"},
      {{"--verbose=1"}, "Option 'verbose' does not take an argument"},
      {{"--name"}, "Argument to option 'name' missing"},
      {{"-vI"}, "Argument to option 'I' missing"},
      {{"-v", "-v"}, "Option 'verbose' given more than once"},
      {{"--name", "a", "--name", "b", "-v", "-v"}, "Option 'verbose' given more than once"},
      {{"--name", "a", "--name=b"}, "Option 'name' given more than once"},
      {{"-v", "\xc3"}, "argument 2 is not valid UTF-8: \xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto scanned = scan(c.arguments);
    ASSERT_TRUE(std::holds_alternative<std::string>(scanned));
    EXPECT_EQ(std::get<std::string>(scanned), c.message);
  }
}

TEST(ScanArguments, ChecksTheProgramNameAsText) {
  const Texts argv{"pr\xffog", "-v"};
  const auto scanned = runner::scan_arguments(argv, table);
  ASSERT_TRUE(std::holds_alternative<std::string>(scanned));
  EXPECT_EQ(std::get<std::string>(scanned), "argument 0 is not valid UTF-8: pr\xef\xbf\xbdog");
}

}  // namespace
