/*
 * Checks where process_arguments takes its list from: a file of NUL-ended strings when that yields
 * anything, otherwise the arguments passed in, and an error when there are neither.
 */
#include "runner/cli/process_arguments.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "runner/base/os_error.hpp"

namespace {

using runner::process_arguments;
using Arguments = std::vector<std::string>;

std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ProcessArguments, ReadsTheNulSeparatedFileFirst) {
  // The length is explicit because a plain literal would stop at its first NUL: 5 + 7 + 1 + 5 = 18
  // bytes, where the lone NUL is an empty argument that must survive.
  const auto path = write_file("cmdline", std::string("prog\0--list\0\0last\0", 18));
  EXPECT_EQ(process_arguments(path.c_str(), Arguments{"from", "main"}),
            (Arguments{"prog", "--list", "", "last"}));
}

TEST(ProcessArguments, TakesMainsArgumentsWhenTheFileCannotBeRead) {
  const auto empty = write_file("empty_cmdline", "");
  for (const std::string& path : {std::string("/nonexistent/cmdline"), empty}) {
    EXPECT_EQ(process_arguments(path.c_str(), Arguments{"prog", "--exact", "x"}),
              (Arguments{"prog", "--exact", "x"}))
        << path;
  }
}

TEST(ProcessArguments, WithNeitherItReportsTheFilesError) {
  try {
    process_arguments("/nonexistent/cmdline", std::nullopt);
    FAIL() << "expected an error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(runner::describe(error),
              "/nonexistent/cmdline: No such file or directory (os error 2)");
  }
}

TEST(ProcessArguments, ThisProcessHasItsProgramNameFirst) {
  const Arguments arguments = process_arguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("runner_unit_tests"), std::string::npos) << arguments[0];
}

}  // namespace
