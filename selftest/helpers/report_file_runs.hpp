// Runs of the built programs for the tests of the report files: the
// environment they start from, a run in a chosen working directory, and what
// a run may leave beside its files.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "selftest/helpers/file_contents.hpp"
#include "selftest/helpers/run_program.hpp"

namespace selftest {

using Env = std::map<std::string, std::string>;

// A clean environment with the preview switch, `extra` and the sanitizers'
// options, so that a finding under a sanitizer preset is reported as usual.
inline Env report_run_environment(const Env& extra = {}) {
  Env env = clean_environment();
  env["QOR_TEST_PREVIEW"] = "1";
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  for (const auto& [name, value] : extra) env[name] = value;
  return env;
}

// Generous bounds for a started program: a test that waits longer fails.
inline constexpr std::chrono::seconds kPromptEnd{10};

// Runs the sample program with report_run_environment(extra).
inline process::Result run_report_sample(const std::vector<std::string>& arguments,
                                         const Env& extra) {
  return run_program(RUNNER_SAMPLE_EXE, arguments, report_run_environment(extra));
}

// Waits until `mark` exists, within kPromptEnd; whether it does.
inline bool wait_for_mark(const std::filesystem::path& mark) {
  const auto deadline = std::chrono::steady_clock::now() + kPromptEnd;
  while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::filesystem::exists(mark);
}

// Runs `program` with `directory` as its working directory.
inline process::Result run_in_directory(const std::filesystem::path& directory,
                                        const std::string& program,
                                        const std::vector<std::string>& arguments, const Env& env) {
  std::vector<std::string> shell = {"-c", "cd \"$0\" && exec \"$@\"", directory.string(), program};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return run_program("/bin/sh", shell, env);
}

// The hidden names in `directory`: a temporary document or a lock file left
// behind.
inline std::set<std::string> hidden_entries(const std::filesystem::path& directory) {
  std::set<std::string> hidden;
  for (const std::string& name : entries(directory)) {
    if (name.starts_with('.')) hidden.insert(name);
  }
  return hidden;
}

// A whole JUnit document, and a whole JSON stream: whole lines, from the
// suite's start to its end.
inline bool whole_document(const std::string& text) {
  return text.starts_with("<?xml") && text.ends_with("</testsuites>\n");
}
inline bool whole_stream(const std::string& text) {
  std::size_t start = 0;
  std::string last;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    last = text.substr(start, end - start);
    if (!last.starts_with("{") || !last.ends_with("}")) return false;
    start = end + 1;
  }
  return text.starts_with("{ \"type\": \"suite\", \"event\": \"started\"") &&
         last.starts_with("{ \"type\": \"suite\", \"event\": \"");
}

}  // namespace selftest
