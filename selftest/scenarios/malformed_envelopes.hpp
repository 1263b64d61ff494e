// Hook answers that carry the auto-pick tag in an envelope broken one way
// each: the envelope check must refuse them alone and inside the whole
// program alike, so both tests read them from here.
#pragma once

#include <string>

namespace selftest::envelopes {

inline const std::string kOtherEvent =
    R"({"hookSpecificOutput":{"hookEventName":"SessionEnd","additionalContext":"<qor-live-auto-pick>"}})";
inline const std::string kBlankAfterColon =
    R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"<qor-live-auto-pick>"}})";
inline const std::string kEscapedBrackets =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"\u003cqor-live-auto-pick\u003e"}})";

}  // namespace selftest::envelopes
