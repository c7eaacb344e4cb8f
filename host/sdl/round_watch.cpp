/*
 * Counts consecutive ticks on which the graphics screen changed by at least one pixel but no more
 * than kMostRoundPixels; any other tick restarts the count at zero.
 */
#include "host/sdl/round_watch.h"

namespace quorvex::sdl {

void RoundWatch::tick(const VideoMemory& video) {
  if (video.mode() != DisplayMode::graphics) {
    had_graphics_ = false;
    ticks_ = 0;
    return;
  }
  const std::uint8_t* now = video.graphics();
  int changed = 0;
  for (std::size_t i = 0; i < previous_.size(); ++i) {
    if (previous_[i] != now[i]) {
      ++changed;
      previous_[i] = now[i];
    }
  }
  // On the first graphics tick previous_ is still stale, so its differences only refresh the copy
  // and never count.
  const bool round_like = had_graphics_ && changed >= 1 && changed <= kMostRoundPixels;
  ticks_ = round_like ? ticks_ + 1 : 0;
  had_graphics_ = true;
}

}  // namespace quorvex::sdl
