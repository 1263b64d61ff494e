// The built program against a tool that bind-mounts a directory into its
// home, run inside user and mount namespaces where that needs no privileges.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "runner/base/quoted.hpp"
#include "selftest/helpers/child_exit_code.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/helpers/user_namespace.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;

// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before the caller goes on; a script still open for writing could not be executed.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using selftest::read_file;

TEST(HomeMountEndToEnd, WhatAToolMountsIntoItsHomeSurvivesAndTheHomeIsNamed) {
  const support::ScratchHome work = support::scratch_directory();
  const fs::path outside = work.path() / "outside";
  const fs::path temporary = work.path() / "tmp";
  const fs::path tool = work.path() / "mounting-tool";
  fs::create_directory(outside);
  fs::create_directory(temporary);
  write_file(outside / "precious", "keep me");
  // The marker tells a mount that worked from one the system refused.
  write_file(tool, "#!/bin/sh\nmkdir \"$QOR_HOME/mnt\" && mount --bind " +
                       runner::shell_quote(outside.native()) + " \"$QOR_HOME/mnt\" && : > " +
                       runner::shell_quote((work.path() / "mounted").native()) + "\n");
  // A file made by an output stream has no execute permission, and the program under test has to
  // start this one as its tool.
  fs::permissions(tool, fs::perms::owner_all);

  // The callable hands back only an int, so the program's standard error travels through a file in
  // the work directory.
  const int code = selftest::child_exit_code([&] {
    if (!selftest::enter_user_and_mount_namespaces()) return 77;
    auto env = selftest::clean_environment();
    // The scratch home is then made under this directory, where the warning's pattern below
    // expects it.
    env["TMPDIR"] = temporary.native();
    env["QOR_BIN_EXE_mav"] = tool.native();
    const process::Result result = selftest::run_program(
        AUTO_PICK_INTEGRATION_EXE, {"--exact", "emits_auto_pick_on_clean_startup"}, env);
    write_file(work.path() / "stderr", result.err);
    // A program that ended without an exit code gives -1, which cannot pass for the expected 101.
    return result.status.code ? static_cast<int>(*result.status.code) : -1;
  });
  // The script's && chain creates the marker only once mkdir and mount have both succeeded, so a
  // refused mount skips the test here before any expectation.
  if (code == 77 || !fs::exists(work.path() / "mounted")) {
    GTEST_SKIP() << "no user and mount namespaces, or no mount in them, here";
  }
  EXPECT_EQ(code, 101) << "the tool printed nothing: the scenario fails";
  // A removal that descended through the bind mount would have deleted this file.
  EXPECT_EQ(read_file(outside / "precious"), "keep me");
  const std::string err = read_file(work.path() / "stderr");
  const std::regex warning("warning: could not remove the scratch home \"" + temporary.string() +
                           "/\\.tmp[A-Za-z0-9]{6}\": Device or resource busy \\(os error 16\\)\n");
  EXPECT_TRUE(std::regex_search(err, warning)) << err;
}

}  // namespace
