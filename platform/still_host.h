#pragma once
// The host of a machine that only draws (a painter's canvas, a copy of a round played ahead):
// no clock, no keys, nothing shown. A machine of this host that waited would spin for ever on
// a clock that never moves, so a wait is a fault of its user's and throws.

#include "platform/host.h"

namespace quorvex {

class StillHost final : public Host {
 public:
  void attach(VideoMemory&, KeyboardQueue&) override {}
  std::int32_t time_of_day_hundredths() override { return 0; }
  void idle() override;
  void wait_for_press(std::uint64_t) override;
};

}  // namespace quorvex
