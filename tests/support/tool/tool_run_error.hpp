// A run of the tool that gave no verdict of the tool's own: it was stopped at
// its time limit or by a signal, its output did not fit in memory, or the
// time limit is malformed. The scenarios report it as kFailedToRunLeadIn
// followed by the description.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "process/result.hpp"

namespace support {

// What the scenarios write in front of a description. The description keeps
// room for it, so that putting it in front copies nothing.
inline constexpr std::string_view kFailedToRunLeadIn = "failed to run mav plugin-session-start: ";

class ToolRunError : public std::exception {
 public:
  explicit ToolRunError(std::string description) : description_(std::move(description)) {}
  const char* what() const noexcept override { return description_.c_str(); }
  // Movable, so that a large description is never copied on its way out.
  std::string& description() { return description_; }

 private:
  std::string description_;
};

// "it did not finish within {N} s and was stopped (...)", then the output so
// far, each stream decoded and quoted in full.
ToolRunError stopped_at_time_limit(std::chrono::seconds limit, process::Result&& output);

// "it was stopped by signal {N} ({NAME}) and killed", then the output so far
// as stopped_at_time_limit has it.
ToolRunError stopped_by_signal(int signal, process::Result&& output);

// Names the stream and how many bytes were read of it, none of which can be
// shown.
ToolRunError output_overflow(std::string_view stream, std::size_t bytes_read);

}  // namespace support
