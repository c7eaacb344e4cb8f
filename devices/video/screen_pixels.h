#pragma once
// The machine's screen as pixels, for every host that shows it: the 320 x 200 graphics screen
// through its palette, or the 80 x 25 text screen in the 9 x 16 VGA face, with the VGA's
// blinking characters and cursor.

#include <cstdint>

#include "platform/video_memory.h"

namespace quorvex {

// The text screen drawn from the 9 x 16 VGA face: 720 x 400 pixels.
constexpr int kTextPixelWidth = 720;
constexpr int kTextPixelHeight = 400;

// Blink phases of the text screen at a moment: characters with attribute bit 7 blink at 2 Hz,
// the cursor twice as fast, as on the VGA.
bool characters_visible_at(std::int64_t ms);
bool cursor_visible_at(std::int64_t ms);

// The graphics screen through the current palette: 320 x 200 pixels of 0xAARRGGBB.
void render_graphics(const VideoMemory& video, std::uint32_t* out);

struct TextRendering {
  bool has_blinking_characters = false;
  bool has_cursor = false;
};
// The text screen: 720 x 400 pixels of 0xAARRGGBB in the 16 colours of the default palette,
// backgrounds from attribute bits 4-6, the foreground of bit-7 cells shown only while
// show_blinking; the cursor as an underline in its cell's colour while show_cursor. Says what
// on the screen blinks, so that the host redraws it only then.
TextRendering render_text(const VideoMemory& video, bool show_blinking, bool show_cursor,
                          std::uint32_t* out);

}  // namespace quorvex
