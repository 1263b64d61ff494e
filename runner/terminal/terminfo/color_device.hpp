// Colouring through a terminal description's capabilities.
#pragma once

#include "runner/terminal/color.hpp"
#include "runner/terminal/terminfo/description.hpp"
#include "runner/terminal/terminfo/parameters.hpp"

namespace runner {

// Sets colour n with "setaf" expanded with n, only when n is below the colour
// count ("colors" when the description has both "setaf" and "setab", else
// 0). Resets with the first of "sgr0", "sgr" (expanded with all nine
// parameters 0) and "op" that the description has. Delay markers are left out
// of what is written, and a capability that does not expand writes nothing.
class TerminfoColorDevice final : public ColorDevice {
 public:
  explicit TerminfoColorDevice(TerminfoDescription description);

  void set_color(OutputSink& out, unsigned color) override;
  void reset(OutputSink& out) override;

  unsigned color_count() const { return color_count_; }

 private:
  void write_expanded(OutputSink& out, const std::string& capability,
                      std::span<const TparmValue> params);
  static void write_raw(OutputSink& out, std::string_view capability);

  TerminfoDescription description_;
  unsigned color_count_ = 0;
  TparmStatics statics_{};
};

}  // namespace runner
