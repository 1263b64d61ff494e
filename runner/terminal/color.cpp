#include "runner/terminal/color.hpp"

#include <unistd.h>

#include "runner/base/environment.hpp"
#include "runner/terminal/terminfo/color_device.hpp"
#include "runner/terminal/terminfo/search.hpp"

namespace runner {

// Without a terminal description there is no means of colouring.
std::unique_ptr<ColorDevice> open_color_device() {
  auto description = find_terminal_description(env_text);
  if (!description) return nullptr;
  return std::make_unique<TerminfoColorDevice>(std::move(*description));
}

bool color_enabled(ColorMode mode, bool no_capture, bool no_color) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  // The common convention: NO_COLOR asks every program for plain text,
  // unless its own command line asks for colour.
  return !no_color && !no_capture && ::isatty(STDOUT_FILENO) == 1;
}

void write_colored(OutputSink& out, ColorDevice* device, unsigned color, std::string_view word) {
  if (device == nullptr) {
    out.write(word);
    return;
  }
  device->set_color(out, color);
  out.write(word);
  device->reset(out);
}

}  // namespace runner
