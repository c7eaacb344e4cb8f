#pragma once
// Whether a round is being played, as the window can tell from the screen alone: in a round
// both worms move at every clock tick, so a few pixels of the graphics screen change from
// each tick to the next, while a menu changes nothing, and a picture being decoded or a melt
// changes thousands. The window hides the mouse cursor over itself while a round is played.

#include <array>
#include <cstdint>

#include "platform/video_memory.h"

namespace quorvex {

class RoundWatch {
 public:
  // Ticks in a row with a round's changes before a round counts as played (three: a melt's
  // or a picture's last step may change only a few pixels once).
  static constexpr int kTicksToStart = 3;
  // The most pixels one frame of a round changes: two lines of a worm's step, and the crash
  // box's text is drawn in a pause that ends the round anyway.
  static constexpr int kMostRoundPixels = 64;

  // At the start of every tick: compares the screen with the one at the previous tick.
  void tick(const VideoMemory& video);
  bool in_round() const { return ticks_ >= kTicksToStart; }

 private:
  std::array<std::uint8_t, VideoMemory::visible_size> previous_{};
  std::uint64_t version_ = 0;  // the screen's version when it was compared last
  bool had_graphics_ = false;
  int ticks_ = 0;
};

// Whether the mouse cursor shows over the window.
inline bool cursor_shown(bool fullscreen, bool in_round) { return !fullscreen && !in_round; }

}  // namespace quorvex
