#include "hosts/sdl/round_watch.h"

#include <algorithm>
#include <cstring>

namespace quorvex::sdl {

void RoundWatch::tick(const VideoMemory& video) {
  if (video.mode() != DisplayMode::graphics) {
    had_graphics_ = false;
    ticks_ = 0;
    return;
  }
  const std::uint8_t* now = video.graphics();
  int changed = 0;
  // Nothing drawn since the last tick: no pixel to compare. Else only the stretches of 64
  // bytes that differ are counted pixel by pixel: a round's frame changes two.
  if (video.version() != version_ || !had_graphics_) {
    version_ = video.version();
    constexpr std::size_t kStretch = 64;
    for (std::size_t at = 0; at < previous_.size(); at += kStretch) {
      const std::size_t n = std::min(kStretch, previous_.size() - at);
      if (std::memcmp(previous_.data() + at, now + at, n) == 0) continue;
      for (std::size_t i = at; i < at + n; ++i) changed += previous_[i] != now[i];
      std::memcpy(previous_.data() + at, now + at, n);
    }
  }
  const bool round_like = had_graphics_ && changed >= 1 && changed <= kMostRoundPixels;
  ticks_ = round_like ? ticks_ + 1 : 0;
  had_graphics_ = true;
}

}  // namespace quorvex::sdl
