#include "hosts/web/page_screen.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

namespace quorvex::web {

namespace {

// The page's script puts the pixels on the canvas, which it sizes to the frame.
// The rectangle that changed is all the browser has to put on the canvas and show again: in a
// round, the two heads of a tick.
EM_JS(void, page_draw,
      (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
        Module.quorvexDraw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, x, y, w,
                           h);
      });

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The smallest rectangle holding every pixel in which the two screens differ.
Rect changed(const std::uint8_t* a, const std::uint8_t* b) {
  int top = VideoMemory::height, bottom = -1, left = VideoMemory::width, right = -1;
  for (int y = 0; y < VideoMemory::height; ++y) {
    const std::uint8_t* ra = a + y * VideoMemory::width;
    const std::uint8_t* rb = b + y * VideoMemory::width;
    if (std::memcmp(ra, rb, VideoMemory::width) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    int l = 0, r = VideoMemory::width - 1;
    while (ra[l] == rb[l]) ++l;
    while (ra[r] == rb[r]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

PageScreen::PageScreen()
    : argb_(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight),
      rgba_(argb_.size() * 4) {}

void PageScreen::look(const VideoMemory& video, std::int64_t now_ms, bool cursor,
                      Seen& seen) const {
  seen.mode = video.mode();
  if (seen.mode == DisplayMode::graphics) {
    std::memcpy(seen.graphics.data(), video.graphics(), seen.graphics.size());
    for (std::size_t i = 0; i < VideoMemory::palette_entries; ++i) {
      const Rgb666 c = video.palette(i);
      seen.palette[i * 3] = c.red;
      seen.palette[i * 3 + 1] = c.green;
      seen.palette[i * 3 + 2] = c.blue;
    }
    return;
  }
  for (std::size_t i = 0; i < seen.text.size(); ++i) seen.text[i] = video.text_byte(i);
  seen.cursor_row = cursor ? video.cursor_row() : 0;
  seen.cursor_column = cursor ? video.cursor_column() : 0;
  // A phase counts only where something on the screen blinks by it.
  seen.characters_visible = !drawn_text_.has_blinking_characters || characters_visible_at(now_ms);
  seen.cursor_visible = cursor && (!drawn_text_.has_cursor || cursor_visible_at(now_ms));
}

bool PageScreen::show(const VideoMemory& video, std::int64_t now_ms, bool cursor) {
  look(video, now_ms, cursor, now_);
  if (drawn_any_ && now_.mode == drawn_.mode) {
    const bool same = now_.mode == DisplayMode::graphics
                          ? now_.graphics == drawn_.graphics && now_.palette == drawn_.palette
                          : now_.text == drawn_.text && now_.cursor_row == drawn_.cursor_row &&
                                now_.cursor_column == drawn_.cursor_column &&
                                now_.characters_visible == drawn_.characters_visible &&
                                now_.cursor_visible == drawn_.cursor_visible;
    if (same) return false;
  }
  int width = VideoMemory::width, height = VideoMemory::height;
  Rect rect{0, 0, width, height};
  if (drawn_any_ && now_.mode == DisplayMode::graphics && drawn_.mode == DisplayMode::graphics &&
      now_.palette == drawn_.palette) {
    rect = changed(now_.graphics.data(), drawn_.graphics.data());
  }
  if (now_.mode == DisplayMode::graphics) {
    render_graphics(video, argb_.data());
    drawn_text_ = {};
  } else {
    width = kTextPixelWidth;
    height = kTextPixelHeight;
    rect = {0, 0, width, height};
    drawn_text_ = render_text(video, characters_visible_at(now_ms),
                              cursor && cursor_visible_at(now_ms), argb_.data());
    if (!cursor) drawn_text_.has_cursor = false;
  }
  // The canvas takes red, green, blue and alpha bytes in that order.
  const std::size_t n = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = argb_[i];
    rgba_[i * 4] = static_cast<std::uint8_t>(p >> 16);
    rgba_[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba_[i * 4 + 2] = static_cast<std::uint8_t>(p);
    rgba_[i * 4 + 3] = 255;
  }
  page_draw(rgba_.data(), width, height, rect.x, rect.y, rect.w, rect.h);
  std::swap(drawn_, now_);
  drawn_any_ = true;
  ++frames_;
  return true;
}

std::int64_t PageScreen::ms_to_next_blink(std::int64_t now_ms) const {
  if (!drawn_any_ || drawn_.mode != DisplayMode::text) return -1;
  // The cursor turns every 125 ms, the characters every 250 ms.
  if (drawn_text_.has_cursor) return 125 - now_ms % 125;
  if (drawn_text_.has_blinking_characters) return 250 - now_ms % 250;
  return -1;
}

}  // namespace quorvex::web
