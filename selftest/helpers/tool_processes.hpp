// The processes a faulty tool started, and whether anything of them is left
// after the program that ran the tool has ended. For the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace selftest {

// Makes this process the reaper of orphaned descendants: a process that a
// program under test leaves behind then comes here, where the tests see it,
// instead of going to init.
void become_subreaper();

// The pids the fake tool appended to `file`, one a line, in order.
std::vector<pid_t> recorded_pids(const std::filesystem::path& file);

// Whether `pid` still runs (exists and is no zombie) after waiting up to
// `patience` for it to end: a process killed a moment ago may still be on its
// way out.
bool still_running(pid_t pid, std::chrono::milliseconds patience);

// Reaps the zombies that came here as orphans; returns their pids.
std::vector<pid_t> reap_orphans();

}  // namespace selftest
