// Tests of the system's `sort` command, written on the runner: a table of
// cases, value checks, expectations that let a test go on, a skip at run
// time, and a printer for a type of our own.
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runner/checks.hpp"
#include "runner/run_registry.hpp"
#include "runner/skip.hpp"
#include "runner/table.hpp"
#include "runner/test.hpp"
#include "runner/value_printer.hpp"

extern char** environ;

namespace {

// How one run of a command ended, and what it wrote to standard output.
struct Run {
  int status = -1;
  std::string output;
  bool operator==(const Run&) const = default;
};

}  // namespace

// A failed check shows a Run as `Run{status 0, "a\nb\n"}`.
template <>
struct runner::ValuePrinter<Run> {
  static void print(std::string& out, const Run& run) {
    out += "Run{status ";
    runner::print_value(out, run.status);
    out += ", ";
    runner::print_value(out, run.output);
    out += '}';
  }
};

namespace {

// Runs `arguments` with `input` on standard input. `sort` reads all of its
// input before it writes, so the input is written whole before the output is
// read; a command that answers as it reads would need both at once.
Run run(std::vector<std::string> arguments, std::string_view input) {
  int to_child[2];
  int from_child[2];
  runner::check_eq(pipe2(to_child, O_CLOEXEC), 0, "a pipe for the input");
  runner::check_eq(pipe2(from_child, O_CLOEXEC), 0, "a pipe for the output");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  if (spawned != 0) {
    close(to_child[1]);
    close(from_child[0]);
    runner::fail("cannot start " + arguments[0] + ": " + std::strerror(spawned));
  }

  for (std::size_t written = 0; written < input.size();) {
    const ssize_t n = write(to_child[1], input.data() + written, input.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;  // the command stopped reading; its status tells why
    written += static_cast<std::size_t>(n);
  }
  close(to_child[1]);

  Run result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(from_child[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(from_child[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Run sort(std::vector<std::string> options, std::string_view input) {
  options.insert(options.begin(), "sort");
  return run(std::move(options), input);
}

// One way to call sort, and what it must answer.
struct SortCase {
  std::string_view option;  // empty for none
  std::string_view input;
  std::string_view expected;
};

// Each row is a test of its own: sorts_lines::words, sorts_lines::numbers...
constexpr runner::Row<SortCase> sorts_lines_rows[] = {
    {"words", {"", "pear\napple\nfig\n", "apple\nfig\npear\n"}},
    {"numbers", {"-n", "10\n9\n100\n", "9\n10\n100\n"}},
    {"reversed", {"-r", "a\nc\nb\n", "c\nb\na\n"}},
    {"unique", {"-u", "b\na\nb\n", "a\nb\n"}},
    {"empty_input", {"", "", ""}},
};
QOR_TABLE(sorts_lines, sorts_lines_rows, const SortCase& row) {
  std::vector<std::string> options;
  if (!row.option.empty()) options.emplace_back(row.option);
  runner::check_eq(sort(options, row.input), Run{0, std::string(row.expected)});
}

// Expectations: every line of the report is checked, and one failure does
// not hide the next.
QOR_TEST(keeps_every_line_of_a_long_input) {
  std::string input;
  for (int i = 9999; i >= 0; --i) input += std::to_string(i) + "\n";
  const Run sorted = sort({"-n"}, input);

  runner::expect_eq(sorted.status, 0);
  runner::expect_eq(sorted.output.size(), input.size(), "every byte comes back");
  runner::expect_eq(sorted.output.substr(0, 4), "0\n1\n");
  runner::expect_contains(sorted.output, "\n9998\n9999\n");
}

QOR_TEST(explains_itself) {
  const Run help = sort({"--help"}, "");
  runner::check_eq(help.status, 0);
  runner::check_contains(help.output, "--numeric-sort");
  runner::check_gt(help.output.size(), 100u, "more than a line of help");
}

// Skipped where the machine lacks the locale, instead of failing there.
QOR_TEST(sorts_by_the_german_alphabet) {
  const locale_t german = newlocale(LC_COLLATE_MASK, "de_DE.UTF-8", locale_t{});
  if (german == locale_t{}) runner::skip("the de_DE.UTF-8 locale is not installed");
  freelocale(german);
  const Run sorted = run({"env", "LC_ALL=de_DE.UTF-8", "sort"}, "Zebra\n\xc3\x84pfel\nAffe\n");
  runner::check_eq(sorted.output, "Affe\n\xc3\x84pfel\nZebra\n");
}

// A check that fails on purpose, to show what a failure looks like:
//   sort_tests --include-ignored shows_a_failed_check
QOR_TEST(shows_a_failed_check, .ignore = true, .ignore_message = "fails on purpose") {
  runner::check_eq(sort({}, "b\na\n"), Run{0, "b\na\n"}, "sort keeps the order it was given");
}

constexpr auto registry = runner::registry(
    explains_itself_entry, keeps_every_line_of_a_long_input_entry, shows_a_failed_check_entry,
    sorts_by_the_german_alphabet_entry, sorts_lines_table);

}  // namespace

int main() {
  runner::run_registry(registry);
}
