// What the scenarios hand the tool: the session id, the live session the
// "clear" scenario lays down and the payloads on standard input. The
// benchmarks make the same runs, so they take the texts from here too.
#pragma once

#include <string_view>

namespace auto_pick::payloads {

inline constexpr std::string_view kSessionId = "00000000-0000-4000-8000-000000000000";

// The mav id of the live session recorded under kSessionId.
inline constexpr std::string_view kLiveSessionMavId = "phase33-test-clear";

inline constexpr std::string_view kStartupPayload =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";

inline constexpr std::string_view kTesselPayload =
    R"({"source":"startup","agent_type":"tessel","session_id":"00000000-0000-4000-8000-000000000000"})";

inline constexpr std::string_view kClearPayload =
    R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})";

// Every payload names the session the scenarios set up.
static_assert(kStartupPayload.find(kSessionId) != std::string_view::npos);
static_assert(kTesselPayload.find(kSessionId) != std::string_view::npos);
static_assert(kClearPayload.find(kSessionId) != std::string_view::npos);

}  // namespace auto_pick::payloads
