// Without /proc the program still finds the tool beside itself, through the
// first argument it was started with: each run is made in a user and mount
// namespace with an empty file system over /proc.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/sanitizer_build.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kUnshare = "/usr/bin/unshare";
// Hides /proc, then runs the rest of its arguments from the directory in $1.
const std::string kWithoutProc =
    "mount -t tmpfs none /proc || exit 90\n"
    "test ! -e /proc/self/exe || exit 91\n"
    "cd -- \"$1\" || exit 92\n"
    "shift\n"
    "exec \"$@\"\n";

struct StartCase {
  const char* label;
  std::string directory;  // below the work directory: where it is started from
  std::string command;    // how the shell is told to start it
  std::string path;       // PATH, its entries below the work directory unless absolute
  bool beside_the_tool;   // the program sits beside a copy of mav
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.label;
}

class ProgramWithoutProc : public testing::TestWithParam<StartCase> {
 protected:
  // The program copied into bin/, with the stand-in beside it, and alone
  // into lonely/.
  void SetUp() override {
    fs::create_directories(work_.path() / "bin");
    fs::create_directories(work_.path() / "lonely");
    fs::copy_file(AUTO_PICK_INTEGRATION_EXE, work_.path() / "bin" / "auto_pick_integration");
    fs::copy_file(MAV_EXE, work_.path() / "bin" / "mav");
    fs::copy_file(AUTO_PICK_INTEGRATION_EXE, work_.path() / "lonely" / "auto_pick_integration");
  }

  process::Result run_without_proc(const std::string& directory,
                                   const std::vector<std::string>& command,
                                   const std::string& path) {
    std::map<std::string, std::string> env = selftest::clean_environment();
    env["TMPDIR"] = work_.path().native();
    env["PATH"] = path;
    std::vector<std::string> arguments{
        "-r", "-m", "/bin/sh", "-c", kWithoutProc, "sh", (work_.path() / directory).native()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return selftest::run_program(kUnshare, arguments, env);
  }

  const support::ScratchHome work_ = support::scratch_directory();
};

TEST_P(ProgramWithoutProc, FindsTheToolBesideItselfFromItsFirstArgument) {
  // It reads the main thread's stack bounds from /proc/self/maps.
  if (selftest::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run without /proc";
  const StartCase& c = GetParam();
  const process::Result probe = run_without_proc(".", {"true"}, "/usr/bin:/bin");
  if (!probe.status.success()) {
    GTEST_SKIP() << "the system refuses a user and mount namespace with /proc hidden (status "
                 << testing::PrintToString(probe.status.code) << "): " << probe.err;
  }
  std::string path;
  for (const std::string& entry : {c.path, std::string("/usr/bin:/bin")}) {
    path += (path.empty() ? "" : ":") + entry;
  }
  const process::Result result = run_without_proc(c.directory, {c.command}, path);
  if (c.beside_the_tool) {
    EXPECT_EQ(result.status.code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("test result: ok. 4 passed;"), std::string::npos) << result.out;
  } else {
    EXPECT_EQ(result.status.code, 101) << result.out << result.err;
    EXPECT_NE(result.out.find("`QOR_BIN_EXE_mav` is unset\nhelp: if this is running within a "
                              "unit test"),
              std::string::npos)
        << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramWithoutProc,
    testing::Values(StartCase{"RelativePath", ".", "./bin/auto_pick_integration", "", true},
                    StartCase{"PathFromBelow", "bin", "../bin/./auto_pick_integration", "", true},
                    // Found in PATH: the lonely copy comes first only where it is listed first.
                    StartCase{"NameInPath", ".", "auto_pick_integration", "bin:lonely", true},
                    StartCase{"NameInPathFromAnotherDirectory", "lonely", "auto_pick_integration",
                              "../bin", true},
                    StartCase{"LonelyCopy", ".", "auto_pick_integration", "lonely:bin", false},
                    StartCase{"LonelyCopyByPath", ".", "lonely/auto_pick_integration", "bin",
                              false}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.label); });

}  // namespace
