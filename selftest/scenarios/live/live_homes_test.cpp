// The record of live scratch homes and the stop handler that removes them.
#include "tests/support/live/live_homes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "runner/exec/stop_handlers.hpp"
#include "selftest/helpers/child_exit_code.hpp"
#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/immutable_flag.hpp"
#include "selftest/helpers/standard_error_file.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::create_live_home;
using support::remove_live_home;

using selftest::read_file;

// No home is made before the fork: the handler must be in place without one,
// as it is for a stop that comes before the first test makes its home.
TEST(LiveHomes, OnceTheStopHandlersRanNoHomeIsCreated) {
  const fs::path path =
      fs::temp_directory_path() / (".live-homes-test-" + std::to_string(::getpid()));
  const int code = selftest::child_exit_code([&] {
    runner::run_stop_handlers();
    return create_live_home(path);
  });
  const bool appeared = fs::exists(fs::symlink_status(path));
  if (appeared) fs::remove_all(path);
  EXPECT_EQ(code, ECANCELED);
  EXPECT_FALSE(appeared) << path;
}

TEST(LiveHomes, TheStopHandlerRemovesLiveHomesAndNamesTheOneThatStays) {
  const support::ScratchHome base = support::scratch_directory();
  const fs::path removable = base.path() / "removable";
  const fs::path stuck = base.path() / "stuck";
  const fs::path forgotten = base.path() / "forgotten";
  const int code = selftest::child_exit_code([&] {
    // The parent's home is the parent's to remove.
    support::forget_live_home(base.path());
    const selftest::StandardErrorFile standard_error(base.path() / "stderr");
    if (create_live_home(removable) != 0 || create_live_home(stuck) != 0 ||
        create_live_home(forgotten) != 0) {
      return 1;
    }
    std::ofstream(removable / "file") << "x";
    std::ofstream(stuck / "file") << "x";
    support::forget_live_home(forgotten);
    const selftest::ImmutableFlag immutable(stuck / "file");
    if (!immutable.set()) return 77;
    runner::run_stop_handlers();
    // The handler took the home over: its owner's removal says nothing more.
    remove_live_home(stuck);
    return 0;
  });
  ASSERT_NE(code, 1) << "the homes could not be created";
  if (code == 77) GTEST_SKIP() << "chattr +i is refused here";
  ASSERT_EQ(code, 0) << "the child did not end normally";
  EXPECT_FALSE(fs::exists(removable));
  EXPECT_EQ(read_file(stuck / "file"), "x");
  EXPECT_TRUE(fs::is_directory(forgotten)) << "a home no longer recorded was removed";
  EXPECT_EQ(read_file(base.path() / "stderr"), "warning: could not remove the scratch home \"" +
                                                   stuck.string() +
                                                   "\": Operation not permitted (os error 1)\n");
}

// A write under way when the stop comes: the stop refuses new writes at once,
// lets this one add its entries, and removes the home only after it ended.
TEST(LiveHomes, TheStopWaitsForAWriteUnderWayThenRemovesTheHome) {
  const support::ScratchHome base = support::scratch_directory();
  const fs::path home = base.path() / "home";
  enum Code { Removed, NotCreated, WriteNotRefused, RemovedDuringTheWrite, Stayed };
  const int code = selftest::child_exit_code([&] {
    support::forget_live_home(base.path());
    if (create_live_home(home) != 0) return NotCreated;
    auto write = std::make_unique<support::LiveHomeWrite>();
    std::thread stop([] { runner::run_stop_handlers(); });
    // Once a new write is refused, the stop has begun.
    for (int tries = 0;; ++tries) {
      try {
        const support::LiveHomeWrite refused;
        if (tries == 10'000) return WriteNotRefused;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      } catch (const std::system_error& error) {
        if (error.code() != std::errc::operation_canceled) return WriteNotRefused;
        break;
      }
    }
    // Long enough for a removal that did not wait to have emptied the home.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code error;
    fs::create_directories(home / "mavery" / "session", error);
    std::ofstream(home / "mavery" / "session" / "ready") << "x";
    const bool written = !error && fs::exists(home / "mavery" / "session" / "ready");
    write.reset();
    stop.join();
    if (!written) return RemovedDuringTheWrite;
    return fs::exists(home) ? Stayed : Removed;
  });
  EXPECT_EQ(code, Removed);
}

}  // namespace
