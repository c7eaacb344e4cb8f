#pragma once
// The GIF89a animation of a replay, encoded by giflib: the screen as it shows from tick to
// tick, each frame only the rectangle whose colours changed (the rest of it transparent, so
// that it packs small), kept in place for the next (disposal 1), with a delay in hundredths
// that alternates so that the frames keep the clock's pace (65,536 / 1,193,180 s a tick). The
// palette most frames show is the global colour table; a frame under any other carries it as
// its own. No loop block: browsers play it once. Frames are held as their indices until
// finish(), since the global table comes first in the file and is known only at the end.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/video_memory.h"

namespace quorvex {

using Palette256 = std::array<Rgb666, 256>;

class GifAnimation {
 public:
  static constexpr int kMaxScale = 8;
  // Every frame `scale` times as wide and as tall, 1 to kMaxScale.
  explicit GifAnimation(int scale = 1);

  // The 320 x 200 screen as it shows from the start of `tick` on; ticks grow from call to
  // call. A screen that looks as the last one adds no frame.
  void add(std::int64_t tick, const std::uint8_t* pixels, const Palette256& palette);
  // The file, the last screen shown up to the start of end_tick. Empty without any frame.
  std::vector<std::uint8_t> finish(std::int64_t end_tick);

  std::size_t frame_count() const { return frames_.size(); }

  // The hundredths of a second from tick 0 to the start of `tick`, rounded down, in
  // integers: a frame's delay is the difference of two of them, so that delays never drift.
  static std::int64_t hundredths_at(std::int64_t tick);

 private:
  struct Frame {
    std::int64_t tick = 0;
    int left = 0, top = 0, width = 0, height = 0;  // in screen pixels, before scaling
    std::size_t palette = 0;                       // into palettes_
    int transparent = -1;                          // the index left transparent, or none
    std::uint8_t corner = 0;                       // the index at (0, 0) after the frame
    std::vector<std::uint8_t> pixels;              // width x height, before scaling
  };

  std::size_t palette_id(const Palette256& palette);

  int scale_;
  std::vector<Palette256> palettes_;
  std::vector<Frame> frames_;
  std::vector<std::uint8_t> shown_;  // the indices shown now
  std::size_t shown_palette_ = 0;
};

}  // namespace quorvex
