// Colouring words of the console report.
#pragma once

#include <memory>

#include "runner/base/options.hpp"
#include "runner/base/output_sink.hpp"

namespace runner {

// Console colours 0..7 (black, red, green, yellow, blue, magenta, cyan,
// white); 8..15 are their bright forms.
enum Color : unsigned { kRed = 1, kGreen = 2, kYellow = 3 };

// A means of colouring: a terminal description.
class ColorDevice {
 public:
  virtual ~ColorDevice() = default;
  virtual void set_color(OutputSink& out, unsigned color) = 0;
  virtual void reset(OutputSink& out) = 0;
};

// The device for this process's environment (TERM, TERMINFO, TERMINFO_DIRS,
// HOME, MSYSCON), chosen once when a writer is created. Null when there is
// none: words are then written uncoloured.
std::unique_ptr<ColorDevice> open_color_device();

// The colour decision: Always on, Never off, Auto only when capture is on,
// standard output is a terminal and plain text is not asked for (`no_color`,
// a non-empty NO_COLOR).
bool color_enabled(ColorMode mode, bool no_capture, bool no_color);

// Writes `word` in `color` when `device` is not null, else plainly.
void write_colored(OutputSink& out, ColorDevice* device, unsigned color, std::string_view word);

}  // namespace runner
