// Turns what the tool printed into text and judges it with plain substring
// tests; a failed check fails the test with its message at the caller's
// location. Nothing here parses the tool's output.
//
// A failed check moves the texts it quotes into its message, leaving them
// empty: the scenario ends there, and hundreds of megabytes of output are
// never held twice beside the message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "process/result.hpp"
#include "runner/source_location.hpp"

namespace support {

// Words of the hook protocol the checks look for.
inline constexpr std::string_view kEnvelopeKey = "hookSpecificOutput";
inline constexpr std::string_view kAutoPickTagName = "qor-live-auto-pick";
inline constexpr std::string_view kSessionStartEventPair = "\"hookEventName\":\"SessionStart\"";
inline constexpr std::string_view kAutoPickTag = "<qor-live-auto-pick>";
inline constexpr std::string_view kAutoPickWord = "auto-pick";

// One stream's bytes as UTF-8, each maximal ill-formed subsequence replaced
// by U+FFFD; nothing else changes. Valid UTF-8 comes back as the same
// string, moved: hundreds of megabytes of output are never copied for this.
std::string output_text(std::string&& bytes);

// The lines of `text`, each without its "\n" or "\r\n". A final piece without
// a line feed is a line when it is not empty. The views point into `text`.
std::vector<std::string_view> output_lines(std::string_view text);

// "ExitStatus(ExitStatus(N))" for exit code N;
// "ExitStatus(ExitStatus(signal: N (SIGNAME)))" for a tool killed by signal N.
std::string format_exit_status(const process::ExitStatus& status);

void require_exit_success(const process::Result& output, std::string& stderr_text,
                          runner::SourceLocation location = runner::SourceLocation::current());

// The first stdout line holding both the envelope key and the tag name; a view
// into `stdout_text`.
std::string_view find_auto_pick_envelope(
    std::string& stdout_text, std::string& stderr_text,
    runner::SourceLocation location = runner::SourceLocation::current());

void require_session_start_envelope(
    std::string_view line, runner::SourceLocation location = runner::SourceLocation::current());

// Fails with `lead_in` followed by the whole `text` when `needle` occurs in it.
void require_absent(std::string& text, std::string_view needle, std::string_view lead_in,
                    runner::SourceLocation location = runner::SourceLocation::current());

// Fails when the tool was killed by a signal, quoting both streams: a crash
// is no answer, whatever the tool printed before it.
void require_not_killed(const process::Result& output, std::string& stdout_text,
                        std::string& stderr_text,
                        runner::SourceLocation location = runner::SourceLocation::current());

// The check of a scenario where auto-pick must stay silent: the tag absent
// from stdout, the word from stderr (each quoted after its lead-in), and the
// tool not killed.
struct SilenceLeadIns {
  std::string_view stdout_lead_in;
  std::string_view stderr_lead_in;
};
void require_silent(process::Result output, const SilenceLeadIns& lead_ins,
                    runner::SourceLocation location = runner::SourceLocation::current());

}  // namespace support
