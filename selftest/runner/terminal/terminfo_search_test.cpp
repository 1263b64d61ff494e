// Finding TERM's description: the directory order, the file names tried in
// each directory, and what an unusable description falls back to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "runner/base/output_sink.hpp"
#include "runner/terminal/color.hpp"
#include "runner/terminal/terminfo/search.hpp"
#include "selftest/runner/terminal/terminfo_fixture.hpp"
#include "tests/support/home/scratch_home.hpp"
#include "tests/support/scenario/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using support::ScratchHome;

// A fake environment.
runner::EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The map is moved into the lambda, so the returned lookup owns its variables and doesn't depend
  // on the caller's. A name missing from the map reads as unset (nullopt), while a name mapped to
  // "" reads as set but empty. The cases below rely on that difference for both TERM and
  // TERMINFO_DIRS.
  return runner::EnvLookup(
      [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
      });
}

// Writes a valid description named `names` at `path`.
void put_description(const fs::path& path, const std::string& names) {
  selftest::write_file(path, selftest::compile_fixture(selftest::colour_fixture(names)));
}

// The first name of the description found, or "none".
std::string found(const std::map<std::string, std::string>& vars) {
  // Tests tell descriptions apart by this first name, so each file they write gets a distinct one
  // and none may be called "none". at(0) throws on an empty name list instead of reading past its
  // end.
  const auto d = runner::find_terminal_description(env_of(vars));
  return d ? d->names.at(0) : "none";
}

// A terminal name no system directory has.
constexpr const char* kTerm = "tst-terminal-for-search";

// Makes `tmp`/`directory` a terminfo directory that describes kTerm under the
// name `names`, and returns its path.
std::string directory_describing(const ScratchHome& tmp, const std::string& directory,
                                 const std::string& names) {
  // The subdirectory "t" must stay the first character of kTerm; with another terminal name the
  // file would lie where the search doesn't look.
  put_description(tmp.path() / directory / "t" / kTerm, names);
  return (tmp.path() / directory).string();
}

TEST(TerminfoDirectories, DefaultListStartsWithHomeWhenTerminfoDirsIsUnset) {
  EXPECT_EQ(runner::terminfo_directories(env_of({{"HOME", "/home/someone"}})),
            (std::vector<fs::path>{"/home/someone/.terminfo", "/etc/terminfo", "/lib/terminfo",
                                   "/usr/share/terminfo", "/boot/system/data/terminfo"}));
  // Without HOME the home entry is dropped altogether, rather than turned into a relative or root
  // ".terminfo".
  EXPECT_EQ(runner::terminfo_directories(env_of({})),
            (std::vector<fs::path>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                   "/boot/system/data/terminfo"}));
}

TEST(TerminfoDirectories, TerminfoComesFirstThenTerminfoDirsEntries) {
  // "/a::/b" splits into "/a", "" and "/b", and the empty middle entry becomes /usr/share/terminfo
  // in its place. HOME is set here too, yet adds nothing, because TERMINFO_DIRS replaces the
  // default list.
  EXPECT_EQ(runner::terminfo_directories(
                env_of({{"TERMINFO", "/ti"}, {"TERMINFO_DIRS", "/a::/b"}, {"HOME", "/h"}})),
            (std::vector<fs::path>{"/ti", "/a", "/usr/share/terminfo", "/b"}));
  // Set but empty is not the same as unset: it counts as one empty entry and gives a single
  // directory, not the default list.
  EXPECT_EQ(runner::terminfo_directories(env_of({{"TERMINFO_DIRS", ""}})),
            (std::vector<fs::path>{"/usr/share/terminfo"}));
  EXPECT_EQ(runner::terminfo_directories(env_of({{"TERMINFO_DIRS", "/a:"}})),
            (std::vector<fs::path>{"/a", "/usr/share/terminfo"}));
}

TEST(FindTerminalDescription, TerminfoBeatsTerminfoDirs) {
  const ScratchHome tmp = support::scratch_directory();
  const std::string ti = directory_describing(tmp, "ti", "from-terminfo");
  const std::string dirs = directory_describing(tmp, "dirs", "from-dirs");
  EXPECT_EQ(found({{"TERM", kTerm}, {"TERMINFO", ti}, {"TERMINFO_DIRS", dirs}}), "from-terminfo");
  // A TERMINFO directory that doesn't exist doesn't end the search; the TERMINFO_DIRS entries are
  // still tried.
  EXPECT_EQ(found({{"TERM", kTerm}, {"TERMINFO", dirs + "-missing"}, {"TERMINFO_DIRS", dirs}}),
            "from-dirs");
}

TEST(FindTerminalDescription, TerminfoDirsEntriesAreTriedInOrder) {
  const ScratchHome tmp = support::scratch_directory();
  const std::string a = directory_describing(tmp, "a", "from-a");
  const std::string b = directory_describing(tmp, "b", "from-b");
  const std::string missing = (tmp.path() / "missing").string();
  EXPECT_EQ(found({{"TERM", kTerm}, {"TERMINFO_DIRS", a + ":" + b}}), "from-a");
  EXPECT_EQ(found({{"TERM", kTerm}, {"TERMINFO_DIRS", missing + ":" + b}}), "from-b");
}

TEST(FindTerminalDescription, EmptyTerminfoDirsEntryStandsForUsrShareTerminfo) {
  // xterm-direct ships only in /usr/share/terminfo.
  const ScratchHome tmp = support::scratch_directory();
  const std::string empty_dir = tmp.path().string();
  // The scratch directory holds no files, so "none" shows that a set TERMINFO_DIRS keeps the
  // system directories out unless an entry asks for them.
  EXPECT_EQ(found({{"TERM", "xterm-direct"}, {"TERMINFO_DIRS", empty_dir}}), "none");
  EXPECT_EQ(found({{"TERM", "xterm-direct"}, {"TERMINFO_DIRS", empty_dir + ":"}}), "xterm-direct");
  // The name is passed directly here, so the environment needs no TERM. ":" is two empty entries,
  // and the result shows the path of the file itself rather than its contents.
  EXPECT_EQ(runner::find_terminfo_file("xterm-direct", env_of({{"TERMINFO_DIRS", ":"}})),
            fs::path("/usr/share/terminfo/x/xterm-direct"));
}

TEST(FindTerminalDescription, TriesTheHexSubdirectoryAfterTheCharacterOne) {
  const ScratchHome tmp = support::scratch_directory();
  const std::string a = (tmp.path() / "a").string();
  const std::string b = (tmp.path() / "b").string();
  const std::map<std::string, std::string> env{{"TERM", kTerm}, {"TERMINFO_DIRS", a + ":" + b}};

  // Directory a has just the hex name at first, while b has the character name. Trying the
  // character name in both directories before any hex name would find "b-char" here.
  put_description(tmp.path() / "b/t" / kTerm, "b-char");
  put_description(tmp.path() / "a/74" / kTerm, "a-hex");  // 't' is 0x74
  EXPECT_EQ(found(env), "a-hex");  // both names in one directory before the next
  // This file must be added after the first check: once it exists it hides a/74, and the hex
  // lookup in a could no longer be seen.
  put_description(tmp.path() / "a/t" / kTerm, "a-char");
  EXPECT_EQ(found(env), "a-char");
}

TEST(FindTerminalDescription, HexSubdirectoryUsesTheFirstCharactersCodeInLowercase) {
  const ScratchHome tmp = support::scratch_directory();
  put_description(tmp.path() / "3d" / "=odd", "equals");            // '=' is 0x3d
  // The UTF-8 form of this name starts with byte 0xc3, but the directory is e9. So the
  // subdirectory comes from the decoded first character, not from the first byte. Its letter must
  // be lowercase, as "E9" is another directory on a case-sensitive file system.
  put_description(tmp.path() / "e9" / "\xc3\xa9-term", "e-acute");  // U+00E9
  const std::string dir = tmp.path().string();
  EXPECT_EQ(found({{"TERM", "=odd"}, {"TERMINFO", dir}}), "equals");
  EXPECT_EQ(found({{"TERM", "\xc3\xa9-term"}, {"TERMINFO", dir}}), "e-acute");
}

TEST(FindTerminalDescription, HomeTerminfoOnlyWhenTerminfoDirsIsUnset) {
  const ScratchHome tmp = support::scratch_directory();
  put_description(tmp.path() / ".terminfo/t" / kTerm, "from-home");
  const std::string home = tmp.path().string();
  EXPECT_EQ(found({{"TERM", kTerm}, {"HOME", home}}), "from-home");
  // The file under .terminfo is still there, so "none" can only mean that HOME was not consulted.
  // The directory home/none is never created.
  EXPECT_EQ(found({{"TERM", kTerm}, {"HOME", home}, {"TERMINFO_DIRS", home + "/none"}}), "none");
}

TEST(FindTerminalDescription, WithoutTermThereIsNoDescriptionEvenForMintty) {
  // TERM is absent here, not empty. An empty TERM with the same MSYSCON does get the builtin
  // description, as the next test shows.
  EXPECT_EQ(found({{"MSYSCON", "mintty.exe"}}), "none");
  EXPECT_EQ(found({}), "none");
}

TEST(FindTerminalDescription, EmptyOrUnknownTermFallsBackToTheBuiltinOnlyForMintty) {
  for (const char* term : {"", "no-such-terminal-anywhere"}) {
    EXPECT_EQ(found({{"TERM", term}, {"MSYSCON", "mintty.exe"}}), "cygwin") << term;
    EXPECT_EQ(found({{"TERM", term}, {"MSYSCON", "console.exe"}}), "none") << term;
    EXPECT_EQ(found({{"TERM", term}}), "none") << term;
  }
}

// The first file that exists is the one read: when it is unusable the search
// does not go on to a valid one further down the list.
TEST(FindTerminalDescription, UnusableFirstFileFallsBackWithoutSearchingFurther) {
  const std::string valid = selftest::compile_fixture(selftest::colour_fixture("valid"));
  // The corrupt bytes begin with the legacy magic number, 0x1a 0x01, so checking the magic alone
  // would not reject them. The truncated case loses its last five bytes, which cuts into the
  // string table at the end of the file.
  const struct {
    const char* what;
    std::string bytes;
  } unusable[] = {
      {"corrupt", std::string("\x1a\x01garbage that is not a description")},
      {"truncated", valid.substr(0, valid.size() - 5)},
  };
  for (const auto& file : unusable) {
    SCOPED_TRACE(file.what);
    const ScratchHome tmp = support::scratch_directory();
    selftest::write_file(tmp.path() / "ti/t" / kTerm, file.bytes);
    put_description(tmp.path() / "dirs/t" / kTerm, "valid");
    std::map<std::string, std::string> env{{"TERM", kTerm},
                                           {"TERMINFO", (tmp.path() / "ti").string()},
                                           {"TERMINFO_DIRS", (tmp.path() / "dirs").string()}};
    // "valid" here would mean the search went on to TERMINFO_DIRS. Adding MSYSCON afterwards
    // changes just the fallback, from nothing to the builtin "cygwin" description.
    EXPECT_EQ(found(env), "none");
    env["MSYSCON"] = "mintty.exe";
    EXPECT_EQ(found(env), "cygwin");
  }
}

TEST(FindTerminalDescription, ADirectoryInPlaceOfTheFileIsUnreadable) {
  const ScratchHome tmp = support::scratch_directory();
  // Something exists at the path the search tries, but it can't be read as a file. MSYSCON is set
  // so that the fallback shows up as a name.
  fs::create_directories(tmp.path() / "t" / kTerm);
  const std::map<std::string, std::string> env{
      {"TERM", kTerm}, {"TERMINFO", tmp.path().string()}, {"MSYSCON", "mintty.exe"}};
  EXPECT_EQ(found(env), "cygwin");
}

// open_color_device reads the real environment; this program's tests run on
// one thread, so setting variables here races with nothing.
class ScopedEnv {
 public:
  // Sets the variable for the lifetime of the object, or unsets it when value is null. The old
  // value is copied into a string first, because setenv may invalidate the pointer getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the earlier state exactly: a variable that was unset is removed again, not left as an
  // empty string, which the search would treat differently.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after other code had changed it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Just the pointer is kept, so the name must outlive the object; the uses below pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OpenColorDevice, UsesTheProcessEnvironment) {
  const ScratchHome tmp = support::scratch_directory();
  put_description(tmp.path() / "t" / kTerm, "fixture");
  // TERMINFO is searched first and holds a file for kTerm, so the TERMINFO_DIRS and HOME of
  // whoever runs the tests can't affect the result. Unsetting MSYSCON keeps the mintty fallback
  // out as well.
  const ScopedEnv terminfo("TERMINFO", tmp.path().c_str());
  const ScopedEnv msyscon("MSYSCON", nullptr);
  {
    const ScopedEnv term("TERM", kTerm);
    const auto device = runner::open_color_device();
    ASSERT_NE(device, nullptr);
    runner::StringSink sink;
    runner::write_colored(sink, device.get(), runner::kGreen, "ok");
    // The fixture's setaf is "\x1b[3%p1%dm"; with 2 for green it expands to "\x1b[32m". The
    // closing "\x1b[m" is its sgr0.
    EXPECT_EQ(sink.text, "\x1b[32mok\x1b[m");
  }
  {
    const ScopedEnv term("TERM", nullptr);
    EXPECT_EQ(runner::open_color_device(), nullptr);
  }
}

}  // namespace
