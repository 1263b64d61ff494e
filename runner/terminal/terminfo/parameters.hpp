// The terminfo parameter language (the % codes of parameterized string
// capabilities) and the delay markers that terminal output leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace runner {

// A parameter or stack value: a number or a string.
using TparmValue = std::variant<std::int32_t, std::string>;

// The static variables %PA..%PZ of one terminal. They keep their values
// between expansions; the dynamic ones (%Pa..%Pz) start at 0 in each.
using TparmStatics = std::array<TparmValue, 26>;

// Expands `capability` with up to nine parameters (missing ones are 0).
// Supports %% %c %s %d %o %x %X with [:]flags (- + # space 0), width and
// precision, %p1..%p9, %P and %g, %'c', %{nn}, %l, the arithmetic, bit and
// logical operators, %i, and %? %t %e %; with else-if chains. Popping an
// empty stack gives 0 and dividing by 0 gives 0, as terminals' own libraries
// do; %c of 0 writes the byte 0200, which terminals take for NUL. Nullopt
// when the string is malformed (an unknown code, an unclosed constant, a
// string used as a number). A number used as a string reads as its decimal
// digits.
std::optional<std::string> expand_parameters(std::string_view capability,
                                             std::span<const TparmValue> params,
                                             TparmStatics& statics);

// `text` without its delay markers ("$<5>", "$<2.5*/>"): they ask the sender
// to wait, and are never sent to the terminal. A "$<" that does not begin a
// well-formed marker is kept.
std::string remove_delays(std::string_view text);

}  // namespace runner
