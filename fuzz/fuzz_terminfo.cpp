// The compiled terminfo reader and the expansion of its colour capabilities.
#include <cstdint>
#include <string_view>

#include "runner/base/output_sink.hpp"
#include "runner/terminal/terminfo/color_device.hpp"
#include "runner/terminal/terminfo/description.hpp"
#include "runner/terminal/terminfo/parameters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The input as a parameterized string, with a number and a string parameter.
  runner::TparmStatics statics{};
  const runner::TparmValue params[] = {std::int32_t{3}, std::string("s"), std::int32_t{-7}};
  (void)runner::expand_parameters(bytes, params, statics);
  (void)runner::remove_delays(bytes);

  // The input as a compiled description.
  if (auto description = runner::parse_terminfo(bytes)) {
    runner::TerminfoColorDevice device(std::move(*description));
    runner::StringSink out;
    for (unsigned color = 0; color < 16; ++color) device.set_color(out, color);
    device.reset(out);
  }
  return 0;
}
