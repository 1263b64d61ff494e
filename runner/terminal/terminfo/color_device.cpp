/*
 * Turns requests to set or reset a colour into terminal bytes taken from one description. The
 * constructor settles how many colours may be used, and set_color relies on that count.
 * Capabilities with parameters are expanded first, sharing statics_ between calls, and then pass
 * through write_raw, which strips delays before output.
 */
#include "runner/terminal/terminfo/color_device.hpp"

#include <array>
#include <utility>

namespace runner {

TerminfoColorDevice::TerminfoColorDevice(TerminfoDescription description)
    : description_(std::move(description)) {
  const auto colors = description_.number("colors");
  if (colors && description_.string("setaf") && description_.string("setab")) {
    color_count_ = static_cast<unsigned>(*colors);
  }
}

void TerminfoColorDevice::set_color(OutputSink& out, unsigned color) {
  // The count stays 0 unless setaf was found, so this test also guards the dereference below. With
  // 8 colours, 7 is sent and 8 writes nothing.
  if (color >= color_count_) return;
  const std::array<TparmValue, 1> params{static_cast<std::int32_t>(color)};
  write_expanded(out, *description_.string("setaf"), params);
}

void TerminfoColorDevice::reset(OutputSink& out) {
  // sgr0 and op take no parameters, so their '%' bytes are plain text.
  if (const std::string* sgr0 = description_.string("sgr0")) {
    write_raw(out, *sgr0);
  } else if (const std::string* sgr = description_.string("sgr")) {
    const std::array<TparmValue, 9> zeros{0, 0, 0, 0, 0, 0, 0, 0, 0};
    write_expanded(out, *sgr, zeros);
  } else if (const std::string* op = description_.string("op")) {
    write_raw(out, *op);
  }
}

void TerminfoColorDevice::write_expanded(OutputSink& out, const std::string& capability,
                                         std::span<const TparmValue> params) {
  if (const auto expanded = expand_parameters(capability, params, statics_)) {
    write_raw(out, *expanded);
  }
}

void TerminfoColorDevice::write_raw(OutputSink& out, std::string_view capability) {
  const std::string bytes = remove_delays(capability);
  if (!bytes.empty()) out.write(bytes);
}

}  // namespace runner
