#include "devices/video/round_watch.h"

#include <cstring>

namespace quorvex {

void RoundWatch::tick(const VideoMemory& video) {
  if (video.mode() != DisplayMode::graphics) {
    had_graphics_ = false;
    ticks_ = 0;
    return;
  }
  const std::uint8_t* now = video.graphics();
  int changed = 0;
  // Nothing drawn since the last tick: no pixel to compare. Else only the rows written since
  // are compared: a round's frame changes two pixels.
  if (video.version() != version_ || !had_graphics_) {
    constexpr std::size_t kRow = VideoMemory::width, kStretch = 64;
    for (int row = 0; row < VideoMemory::height; ++row) {
      if (had_graphics_ && !video.row_written_since(row, version_)) continue;
      const std::size_t at = static_cast<std::size_t>(row) * kRow;
      if (std::memcmp(previous_.data() + at, now + at, kRow) == 0) continue;
      // Pixel by pixel only in the stretches of 64 that differ.
      for (std::size_t from = at; from < at + kRow; from += kStretch) {
        if (std::memcmp(previous_.data() + from, now + from, kStretch) == 0) continue;
        for (std::size_t i = from; i < from + kStretch; ++i) changed += previous_[i] != now[i];
      }
      std::memcpy(previous_.data() + at, now + at, kRow);
    }
    version_ = video.version();
  }
  const bool round_like = had_graphics_ && changed >= 1 && changed <= kMostRoundPixels;
  ticks_ = round_like ? ticks_ + 1 : 0;
  had_graphics_ = true;
}

}  // namespace quorvex
