// Where the running program is: the /proc link, or else main's first argument
// resolved as a shell resolved it when the process started.
#include "runner/program_path.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "runner/cli/process_arguments.hpp"

namespace {

namespace fs = std::filesystem;
using runner::ProgramStart;

const char kNoLink[] = "/nonexistent/self/exe";

// A directory with bin/prog (executable), data/prog (not executable) and a
// link to bin/prog, removed at the end.
class ProgramPath : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "program_path.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "data");
    std::ofstream(dir_ / "bin" / "prog") << "#!/bin/sh\n";
    std::ofstream(dir_ / "data" / "prog") << "#!/bin/sh\n";
    fs::permissions(dir_ / "bin" / "prog", fs::perms::owner_all);
    fs::permissions(dir_ / "data" / "prog", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(dir_ / "bin" / "prog", dir_ / "exe");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::optional<fs::path> found(const std::string& first_argument,
                                const std::optional<std::string>& search) const {
    return runner::program_path(kNoLink, ProgramStart{first_argument, dir_, search});
  }

  fs::path dir_;
};

TEST_F(ProgramPath, TheLinkWinsOverTheFirstArgument) {
  EXPECT_EQ(runner::program_path((dir_ / "exe").c_str(),
                                 ProgramStart{"/elsewhere/other", dir_, std::nullopt}),
            dir_ / "bin" / "prog");
  EXPECT_EQ(runner::program_path((dir_ / "exe").c_str(), std::nullopt), dir_ / "bin" / "prog");
}

TEST_F(ProgramPath, WithASlashTheFirstArgumentIsTakenFromTheStartingDirectory) {
  EXPECT_EQ(found("bin/prog", "/nonexistent"), dir_ / "bin" / "prog");
  EXPECT_EQ(found("./bin/prog", std::nullopt), dir_ / "./bin/prog");
  EXPECT_EQ(found("/opt/x/prog", std::nullopt), fs::path("/opt/x/prog"));
}

TEST_F(ProgramPath, WithoutASlashItIsTheFirstExecutableFileInTheSearchPath) {
  const std::string bin = (dir_ / "bin").native();
  const std::string data = (dir_ / "data").native();
  struct Case {
    std::string search;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {bin, dir_ / "bin" / "prog"},
      // Missing directories and files that cannot be run are passed over.
      {"/nonexistent:" + data + ":" + bin, dir_ / "bin" / "prog"},
      {data, std::nullopt},
      // Relative entries start at the starting directory; an empty one is it.
      {"data:bin", dir_ / "bin" / "prog"},
      {data + ":", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found("prog", c.search), c.expected) << c.search;
  }
  EXPECT_EQ(found("prog", std::nullopt), std::nullopt);
  // An empty entry is the starting directory itself.
  fs::copy_file(dir_ / "bin" / "prog", dir_ / "prog");
  EXPECT_EQ(found("prog", data + "::" + bin), dir_ / "prog");
}

TEST_F(ProgramPath, UnsetSearchPathIsTheSystemDefault) {
  EXPECT_EQ(found("sh", std::nullopt).value_or("").filename(), "sh");
}

TEST(ProgramPathWithout, NeitherLinkNorArgumentTellsNothing) {
  EXPECT_EQ(runner::program_path(kNoLink, std::nullopt), std::nullopt);
  EXPECT_EQ(runner::program_path(kNoLink, ProgramStart{"", "/", "/bin"}), std::nullopt);
}

TEST(ProgramPathOfThisProcess, NamesThisTestProgram) {
  const std::optional<fs::path> path = runner::program_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "runner_unit_tests");
}

}  // namespace
