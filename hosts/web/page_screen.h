#pragma once
// The canvas the page shows the machine's screen on: the graphics screen through its palette
// at 320 x 200, or the text screen in the 9 x 16 face at 720 x 400 (the page's style shows
// either at 4:3). A frame is drawn only when what it would show changed: the memory, the mode,
// or a blink phase of the text screen that shows.

#include <array>
#include <cstdint>
#include <vector>

#include "devices/video/screen_pixels.h"
#include "platform/video_memory.h"

namespace quorvex::web {

class PageScreen {
 public:
  PageScreen();
  // Draws when the screen changed since the last frame, and says whether it did; cursor:
  // whether the text screen's cursor shows at all (not once the program has ended).
  bool show(const VideoMemory& video, std::int64_t now_ms, bool cursor = true);
  // Milliseconds from now_ms until a blink phase of what was drawn turns, or -1 when nothing
  // on it blinks.
  std::int64_t ms_to_next_blink(std::int64_t now_ms) const;
  std::uint64_t frames() const { return frames_; }

 private:
  // What a frame shows, to tell whether the next one would show anything else.
  struct Seen {
    DisplayMode mode = DisplayMode::text;
    bool characters_visible = true, cursor_visible = true;
    int cursor_row = 0, cursor_column = 0;
    std::array<std::uint8_t, VideoMemory::visible_size> graphics{};
    std::array<std::uint8_t, VideoMemory::palette_entries * 3> palette{};
    std::array<std::uint8_t, VideoMemory::text_size> text{};
  };
  void look(const VideoMemory& video, std::int64_t now_ms, bool cursor, Seen& seen) const;

  Seen drawn_, now_;
  bool drawn_any_ = false;
  TextRendering drawn_text_;
  std::vector<std::uint32_t> argb_;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t frames_ = 0;
};

}  // namespace quorvex::web
