// A configurable stand-in for `mav plugin-session-start`, for the project's
// own tests of the scenarios. Environment variables choose its behaviour:
//
//   FAKE_MAV_ANSWER         bytes written to stdout where the real tool would
//                           auto-pick (a clean startup); unset: no answer
//   FAKE_MAV_ALWAYS_ANSWER  "1": write the answer for every payload
//   FAKE_MAV_STDOUT         bytes written to stdout first, whatever the payload
//   FAKE_MAV_STDERR         bytes written to stderr, whatever the payload
//   FAKE_MAV_INPUT          "read" (default), "ignore" (never read stdin), or
//                           "flood-first" (write a flood to each stream, then read)
//   FAKE_MAV_FLOOD_MIB      size of that flood per stream in MiB (default 4)
//   FAKE_MAV_LEAVE          a directory outside the home: leave in the home
//                           symbolic links to it and to a file in it, a
//                           read-only directory with a file, and a deep tree
//   FAKE_MAV_EXIT           exit status (default 0)
//   FAKE_MAV_SIGNAL         signal number to kill itself with at the end
//   FAKE_MAV_SIGNAL_WHEN_SILENT  the same, only where the real tool would
//                           not auto-pick (the rejections and clear)
//   FAKE_MAV_CHILD          "background": leave a child in the tool's process
//                           group that holds both output pipes for a minute;
//                           "escaped": the same child in a session of its own
//   FAKE_MAV_HANG           "1": never end after writing the output;
//                           "ignore-term": the same, with SIGTERM ignored
//   FAKE_MAV_LEAVE_GROUP    "1": move into the process group of its parent
//                           first thing (it stays where it is when refused)
//   FAKE_MAV_TTY            "read": read a byte from /dev/tty after the input;
//                           when that fails, say why on stderr and go on
//   FAKE_MAV_STOP           "1": stop itself with SIGSTOP after the output
//   FAKE_MAV_PIDS           a file to append the pids it starts to, one a line,
//                           its own first
//   FAKE_MAV_SLEEP          seconds to sleep after reading its input
//   FAKE_MAV_SLEEP_FROM_RUN sleep only from this run on (default 1), runs
//                           counted by the records in FAKE_MAV_RECORD_DIR
//   FAKE_MAV_RECORD_DIR     where to record what it was given, in a directory
//                           named after its home's last component:
//                           argv and environ (NUL-separated), stdin, ppid,
//                           home/ (a copy of the home as it found it), and
//                           last pid (its process id)

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "runner/base/file.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kDeepTreeLevels = 200;

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// A tool whose reader has gone stops writing and goes on.
void write_all(int fd, std::string_view bytes) {
  try {
    runner::write_all(fd, bytes);
  } catch (const std::system_error&) {
  }
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_stdin() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void flood(int fd) {
  const std::string_view mib = env("FAKE_MAV_FLOOD_MIB");
  const std::size_t bytes = (mib.empty() ? 4 : std::atoi(std::string(mib).c_str())) * kMiB;
  std::string block;
  for (int i = 0; i < 64; ++i) block += std::string(1023, 'x') + '\n';
  for (std::size_t written = 0; written < bytes; written += block.size()) write_all(fd, block);
}

// What a careless tool may leave in its home for the clean-up to cope with.
void leave_hazards(const fs::path& home, const fs::path& outside) {
  fs::create_directory_symlink(outside, home / "link-to-directory");
  fs::create_symlink(outside / "precious", home / "link-to-file");
  const fs::path locked = home / "read-only";
  fs::create_directory(locked);
  write_file(locked / "inside", "x");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  fs::path deep = home / "deep";
  for (int level = 0; level < kDeepTreeLevels; ++level) deep /= "d";
  fs::create_directories(deep);
}

void record_pid(pid_t pid) {
  const std::string_view file = env("FAKE_MAV_PIDS");
  if (file.empty()) return;
  const runner::UniqueFd fd(
      ::open(std::string(file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd) write_all(fd.get(), std::to_string(pid) + "\n");
}

// A child that outlives the tool and keeps its output pipes open. The tool
// goes on only once the child is where it belongs, in the group or out of it.
void leave_child(std::string_view kind) {
  runner::Pipe settled = runner::make_pipe();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (kind == "escaped") ::setsid();
    settled.write_end.reset();
    ::sleep(60);
    std::_Exit(0);
  }
  settled.write_end.reset();
  char byte;
  runner::read_some(settled.read_end.get(), {&byte, 1});
  if (pid > 0) record_pid(pid);
}

void read_terminal() {
  const runner::UniqueFd terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC));
  char byte;
  if (!terminal || runner::read_some(terminal.get(), {&byte, 1}) < 0) {
    write_all(STDERR_FILENO, std::string("no terminal: ") + std::strerror(errno) + "\n");
  }
}

[[noreturn]] void hang(std::string_view how) {
  if (how == "ignore-term") ::signal(SIGTERM, SIG_IGN);
  for (;;) ::pause();
}

// Where the real tool would answer with the auto-pick envelope.
bool would_auto_pick(std::string_view payload) {
  return env("MAV_HANDOFF_CHILD") != "1" &&
         payload.find(R"("agent_type":"tessel")") == std::string_view::npos &&
         payload.find(R"("source":"startup")") != std::string_view::npos;
}

class Recorder {
 public:
  Recorder(int argc, char** argv) {
    const std::string_view root = env("FAKE_MAV_RECORD_DIR");
    if (root.empty()) return;
    const fs::path home = std::string(env("QOR_HOME"));
    directory_ = fs::path(root) / (home.empty() ? fs::path("no-home") : home.filename());
    fs::create_directories(directory_);
    std::string arguments;
    for (int i = 0; i < argc; ++i) arguments.append(argv[i]).push_back('\0');
    write_file(directory_ / "argv", arguments);
    std::string entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.append(*entry).push_back('\0');
    write_file(directory_ / "environ", entries);
    write_file(directory_ / "ppid", std::to_string(::getppid()));
    if (!home.empty()) fs::copy(home, directory_ / "home", fs::copy_options::recursive);
    write_file(directory_ / "pid", std::to_string(::getpid()));
  }

  // This run's number: 1 for the first record in the directory.
  long run_number() const {
    if (directory_.empty()) return 1;
    const auto records = fs::directory_iterator(directory_.parent_path());
    return std::distance(fs::begin(records), fs::end(records));
  }

  void stdin_bytes(std::string_view bytes) const {
    if (!directory_.empty()) write_file(directory_ / "stdin", bytes);
  }

 private:
  fs::path directory_;
};

// Dies by the signal numbered `number`. Its default action first: a
// sanitizer's own handler would otherwise turn SIGSEGV into an exit status.
void die_by_signal(std::string_view number) {
  const int signal = std::atoi(std::string(number).c_str());
  ::signal(signal, SIG_DFL);
  ::kill(::getpid(), signal);
}

}  // namespace

int main(int argc, char** argv) {
  record_pid(::getpid());
  if (env("FAKE_MAV_LEAVE_GROUP") == "1") ::setpgid(0, ::getpgid(::getppid()));
  const Recorder recorder(argc, argv);
  const std::string_view input_mode = env("FAKE_MAV_INPUT");
  if (input_mode == "flood-first") {
    flood(STDOUT_FILENO);
    flood(STDERR_FILENO);
  }
  const std::string payload = input_mode == "ignore" ? std::string() : read_stdin();
  if (const std::string_view outside = env("FAKE_MAV_LEAVE"); !outside.empty()) {
    leave_hazards(std::string(env("QOR_HOME")), std::string(outside));
  }
  if (input_mode != "ignore") recorder.stdin_bytes(payload);
  if (env("FAKE_MAV_TTY") == "read") read_terminal();
  if (const std::string_view seconds = env("FAKE_MAV_SLEEP"); !seconds.empty()) {
    const std::string_view from = env("FAKE_MAV_SLEEP_FROM_RUN");
    if (recorder.run_number() >= (from.empty() ? 1 : std::atol(std::string(from).c_str()))) {
      std::this_thread::sleep_for(std::chrono::seconds(std::atol(std::string(seconds).c_str())));
    }
  }

  write_all(STDOUT_FILENO, env("FAKE_MAV_STDOUT"));
  write_all(STDERR_FILENO, env("FAKE_MAV_STDERR"));
  if (env("FAKE_MAV_ALWAYS_ANSWER") == "1" || would_auto_pick(payload)) {
    write_all(STDOUT_FILENO, env("FAKE_MAV_ANSWER"));
  }
  if (env("FAKE_MAV_STOP") == "1") ::kill(::getpid(), SIGSTOP);
  if (const std::string_view kind = env("FAKE_MAV_CHILD"); !kind.empty()) leave_child(kind);
  if (const std::string_view how = env("FAKE_MAV_HANG"); !how.empty()) hang(how);
  if (const std::string_view signal = env("FAKE_MAV_SIGNAL"); !signal.empty()) {
    die_by_signal(signal);
  }
  if (const std::string_view signal = env("FAKE_MAV_SIGNAL_WHEN_SILENT");
      !signal.empty() && !would_auto_pick(payload)) {
    die_by_signal(signal);
  }
  return std::atoi(std::string(env("FAKE_MAV_EXIT")).c_str());
}
