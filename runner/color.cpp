/*
 * Decides whether output is colored and writes words through a color device, or plain when there
 * is none, as with the null that open_color_device() gives.
 */
#include "runner/color.hpp"

#include <unistd.h>

namespace runner {

std::unique_ptr<ColorDevice> open_color_device() { return nullptr; }

bool color_enabled(ColorMode mode, bool no_capture) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  // Auto needs a terminal on stdout and captured tests.
  return !no_capture && ::isatty(STDOUT_FILENO) == 1;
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
