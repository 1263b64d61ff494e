// A small stand-in for `mav plugin-session-start`, the tool's session-start
// hook. It reads the SessionStart payload (one JSON object) from standard
// input and answers on standard output with a hook envelope:
//
// - a hand-off child (MAV_HANDOFF_CHILD=1) and a session of the tessel wrapper
//   (agent_type "tessel") get no answer at all;
// - "clear" belongs to reorientation: when a live session with the event's
//   session id (MAV_SESSION_ID, else the payload's session_id) is recorded
//   under $QOR_HOME/mavery/*/info.json, the answer points back to it;
// - "startup" auto-picks: one compact envelope carrying <qor-live-auto-pick>.
//
// Other sources get no answer. A payload that is not a JSON object is refused
// with a one-line error and exit status 2, as is any other command line.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int kUsageError = 2;

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The member's text, or empty when it is missing or not a string.
std::string text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record of the live session `session_id`, if one is recorded under `home`.
std::optional<Json> find_live_session(const fs::path& home, const std::string& session_id) {
  std::error_code error;
  for (fs::directory_iterator it(home / "mavery", error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream file(it->path() / "info.json", std::ios::binary);
    if (!file) continue;
    Json record = Json::parse(file, nullptr, /*allow_exceptions=*/false);
    if (record.is_object() && text_member(record, "state") == "live" &&
        text_member(record, "session_id") == session_id) {
      return record;
    }
  }
  return std::nullopt;
}

void answer_session_start(const std::string& context) {
  const Json envelope = {
      {"hookSpecificOutput", {{"hookEventName", "SessionStart"}, {"additionalContext", context}}}};
  std::cout << envelope.dump() << '\n' << std::flush;
}

void reorient(const Json& payload) {
  const std::optional<std::string> home = env("QOR_HOME");
  if (!home) return;
  const std::string session_id = env("MAV_SESSION_ID").value_or(text_member(payload, "session_id"));
  const std::optional<Json> session = find_live_session(*home, session_id);
  if (!session) return;
  answer_session_start("<qor-reorientation>The conversation was cleared; live session " +
                       text_member(*session, "mav_id") + " (" + text_member(*session, "mode") +
                       ") is still running for it.</qor-reorientation>");
}

void auto_pick() {
  answer_session_start(
      "<qor-live-auto-pick>No live session is running in this home; the next one started with "
      "`mav listen` is picked up for this conversation.</qor-live-auto-pick>");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "plugin-session-start") {
    std::cerr << "usage: mav plugin-session-start\n";
    return kUsageError;
  }
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  if (env("MAV_HANDOFF_CHILD") == "1") return 0;

  const Json payload = Json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_object()) {
    std::cerr << "mav plugin-session-start: the payload on standard input is not a JSON object\n";
    return kUsageError;
  }
  if (text_member(payload, "agent_type") == "tessel") return 0;

  const std::string source = text_member(payload, "source");
  if (source == "clear") {
    reorient(payload);
  } else if (source == "startup") {
    auto_pick();
  }
  return 0;
}
