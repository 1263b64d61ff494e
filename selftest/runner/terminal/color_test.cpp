// The terminal colour device: its bytes, checked against tput for every
// installed description that has colours, and the colour decision.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/base/quoted.hpp"
#include "runner/terminal/color.hpp"
#include "runner/terminal/terminfo/color_device.hpp"
#include "runner/terminal/terminfo/description.hpp"
#include "selftest/helpers/run_program.hpp"
#include "selftest/runner/terminal/installed_terminfo.hpp"
#include "selftest/runner/terminal/terminfo_fixture.hpp"

namespace {

using runner::StringSink;
using runner::TerminfoColorDevice;

// A fresh sink for each call means an empty result shows that the device wrote nothing for this
// colour.
std::string color_bytes(TerminfoColorDevice& device, unsigned color) {
  StringSink sink;
  device.set_color(sink, color);
  return sink.text;
}

std::string reset_bytes(TerminfoColorDevice& device) {
  StringSink sink;
  device.reset(sink);
  return sink.text;
}

// The shell scripts pass this to printf as its format inside single quotes, so it must hold no
// percent sign, backslash or single quote. Its leading line feed belongs to the marker and not to
// the bytes compared.
constexpr const char* kEndMarker = "\n@@end of description@@\n";

TEST(BuiltinDescription, WritesAnsiGreenAndReset) {
  TerminfoColorDevice device(runner::builtin_cygwin_description());
  EXPECT_EQ(device.color_count(), 8u);
  EXPECT_EQ(color_bytes(device, runner::kGreen), "\x1b[32m");
  EXPECT_EQ(color_bytes(device, runner::kRed), "\x1b[31m");
  EXPECT_EQ(reset_bytes(device), "\x1b[0m");
}

// With a count of 8, colour 7 is the last one written and 8 the first one refused.
TEST(TerminfoColorDevice, WritesNothingForColoursAtOrAboveTheCount) {
  TerminfoColorDevice device(runner::builtin_cygwin_description());
  EXPECT_EQ(color_bytes(device, 7), "\x1b[37m");
  EXPECT_EQ(color_bytes(device, 8), "");
  EXPECT_EQ(color_bytes(device, 15), "");
}

// The built-in setaf stays in place here, so dropping setab alone must bring the count to 0. The
// reset does not depend on the count and is still written.
TEST(TerminfoColorDevice, HasNoColoursWithoutBothSetafAndSetab) {
  runner::TerminfoDescription no_setab = runner::builtin_cygwin_description();
  no_setab.strings[selftest::kSetabIndex].reset();
  TerminfoColorDevice device(no_setab);
  EXPECT_EQ(device.color_count(), 0u);
  EXPECT_EQ(color_bytes(device, 1), "");
  EXPECT_EQ(reset_bytes(device), "\x1b[0m");
}

// Capabilities are removed from the same description one at a time, in order of preference, and a
// new device is built after each removal. The steps build on each other, so their order matters.
TEST(TerminfoColorDevice, ResetFallsBackFromSgr0ToSgrToOp) {
  runner::TerminfoDescription d = runner::builtin_cygwin_description();
  // With every parameter zero the conditional skips "-bold", %p9%d prints 0 and the $<2> delay is
  // dropped, which leaves <sgr0>. A nonzero first parameter would show up as "-bold".
  d.strings[selftest::kSgrIndex] = "<sgr%?%p1%t-bold%;%p9%d>$<2>";
  // The %d is there to betray an expansion, which would replace it with a number.
  d.strings[selftest::kOpIndex] = "<op%d>";
  {
    TerminfoColorDevice device(d);
    EXPECT_EQ(reset_bytes(device), "\x1b[0m");
  }
  d.strings[selftest::kSgr0Index].reset();
  {
    TerminfoColorDevice device(d);
    EXPECT_EQ(reset_bytes(device), "<sgr0>");  // expanded with zeros, delay left out
  }
  d.strings[selftest::kSgrIndex].reset();
  {
    TerminfoColorDevice device(d);
    EXPECT_EQ(reset_bytes(device), "<op%d>");  // op takes no parameters
  }
  d.strings[selftest::kOpIndex].reset();
  {
    TerminfoColorDevice device(d);
    EXPECT_EQ(reset_bytes(device), "");
  }
}

TEST(WriteColored, WrapsTheWordOnlyWhenThereIsADevice) {
  TerminfoColorDevice device(runner::builtin_cygwin_description());
  StringSink coloured;
  runner::write_colored(coloured, &device, runner::kYellow, "ignored");
  EXPECT_EQ(coloured.text, "\x1b[33mignored\x1b[0m");

  StringSink plain;
  runner::write_colored(plain, nullptr, runner::kYellow, "ignored");
  EXPECT_EQ(plain.text, "ignored");
}

TEST(ColorEnabled, AlwaysAndNeverIgnoreTheTerminal) {
  for (const bool no_capture : {false, true}) {
    for (const bool no_color : {false, true}) {
      EXPECT_TRUE(runner::color_enabled(runner::ColorMode::Always, no_capture, no_color));
      EXPECT_FALSE(runner::color_enabled(runner::ColorMode::Never, no_capture, no_color));
    }
  }
}

// The test asks isatty itself, so it holds both in a terminal and with stdout redirected. The
// second argument is no_capture: when it is true, Auto gives no colour in either case.
TEST(ColorEnabled, AutoNeedsCaptureAndATerminal) {
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  EXPECT_EQ(runner::color_enabled(runner::ColorMode::Auto, false, false), stdout_is_terminal);
  EXPECT_FALSE(runner::color_enabled(runner::ColorMode::Auto, true, false));
}

// The options say whether NO_COLOR asks for plain text (a non-empty value).
TEST(ColorEnabled, NoColorTurnsAutoOffButNotAlways) {
  EXPECT_FALSE(runner::color_enabled(runner::ColorMode::Auto, false, true));
  EXPECT_TRUE(runner::color_enabled(runner::ColorMode::Always, false, true));
}

// One tput process per description prints setaf 0..7 and the reset, with
// "colors" (its number and a line feed) between them, so that a byte
// written on the wrong side of a boundary shows. tput leaves delays out and
// writes sgr0 and op unexpanded, as the device does. The descriptions are
// split over a few shells that run at once.
TEST(TerminfoColorDevice, MatchesTputForEveryInstalledDescriptionWithColours) {
  // Script and expected bytes are built side by side: what a tput command prints must be added to
  // the expected text in the same order.
  struct Case {
    selftest::InstalledDescription description;
    std::string tput_script;
    std::string expected;
  };
  std::vector<Case> cases;
  for (const auto& installed : selftest::installed_descriptions()) {
    const auto description = runner::read_terminfo_file(installed.file);
    ASSERT_TRUE(description) << installed.file;
    TerminfoColorDevice device(*description);
    // Descriptions without colours are left out here, before their "colors" number is dereferenced
    // below.
    if (device.color_count() == 0) continue;

    const std::string separator = std::to_string(*description->number("colors")) + "\n";
    std::string commands;
    std::string expected;
    // A device with 256 colours is tried with 0 to 7, one with 4 colours with 0 to 3, since the
    // device writes nothing at or above its count.
    for (unsigned color = 0; color < std::min(device.color_count(), 8u); ++color) {
      commands += "setaf " + std::to_string(color) + "\ncolors\n";
      expected += color_bytes(device, color) + separator;
    }
    // These branches follow the device's own fallback order, sgr0, then sgr with nine zeros, then
    // op. With none of them no command is added, and the device's reset must be empty too.
    if (description->string("sgr0")) {
      commands += "sgr0\n";
    } else if (description->string("sgr")) {
      commands += "sgr 0 0 0 0 0 0 0 0 0\n";
    } else if (description->string("op")) {
      commands += "op\n";
    }
    expected += reset_bytes(device);

    // TERMINFO points tput at the directory the file was found in, and -S makes it read its
    // commands from the here-document. Quoting 'EOF' keeps the shell from expanding anything in
    // them.
    std::string script = "TERMINFO=" + runner::shell_quote(installed.directory.string()) +
                         " tput -T " + runner::shell_quote(installed.name) + " -S <<'EOF'\n" +
                         commands + "EOF\n" + "printf '" + kEndMarker + "'\n";
    cases.push_back({installed, std::move(script), std::move(expected)});
  }
  ASSERT_GT(cases.size(), 100u) << "too few descriptions with colours found";

  // hardware_concurrency may return 0 when the number is unknown; the lower bound of 2 also keeps
  // the division below valid.
  const std::size_t shells = std::max(2u, std::thread::hardware_concurrency());
  // Rounded up so that no case is left over: 1000 cases on 16 shells give 1015 / 16 = 63 each, and
  // the last shell gets the remaining 55.
  const std::size_t per_shell = (cases.size() + shells - 1) / shells;
  std::vector<std::future<process::Result>> runs;
  for (std::size_t first = 0; first < cases.size(); first += per_shell) {
    std::string script;
    for (std::size_t i = first; i < std::min(first + per_shell, cases.size()); ++i) {
      script += cases[i].tput_script;
    }
    // The script is captured by copy because the loop's variable is gone before the thread may
    // have finished with it.
    runs.push_back(std::async(std::launch::async, [script] {
      return selftest::run_program("/bin/sh", {"-c", script}, selftest::clean_environment());
    }));
  }
  std::string output;
  // Results are taken in launch order, whichever shell ends first, so the joined output has the
  // same order as the cases.
  for (auto& run : runs) {
    const process::Result result = run.get();
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(result.err, "");
    output += result.out;
  }

  const std::string_view end_marker = kEndMarker;
  std::size_t pos = 0;
  // Each case owns the bytes from pos up to the next marker. A missing marker stops the test, as
  // the later slices could no longer be matched to their cases.
  for (const Case& c : cases) {
    const std::size_t end = output.find(end_marker, pos);
    ASSERT_NE(end, std::string::npos) << "tput output ends before " << c.description.file;
    const std::string actual = output.substr(pos, end - pos);
    EXPECT_EQ(selftest::visible(actual), selftest::visible(c.expected)) << c.description.file;
    pos = end + end_marker.size();
  }
  // Nothing may follow the last marker.
  EXPECT_EQ(pos, output.size());
  std::cout << "compared " << cases.size() << " descriptions with tput\n";
  // The count also goes into the XML or JSON report that gtest can write.
  RecordProperty("descriptions_compared", static_cast<int>(cases.size()));
}

}  // namespace
