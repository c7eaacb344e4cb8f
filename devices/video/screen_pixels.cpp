#include "devices/video/screen_pixels.h"

#include <algorithm>
#include <array>

#include "devices/video/rgb666.h"
#include "devices/video/vga_font.h"

namespace quorvex {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
// The VGA's default cursor: scan lines 13 and 14 of the 16 of a cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

std::uint32_t argb(Rgb666 c) {
  return 0xFF000000u | (std::uint32_t{to_8_bits(c.red)} << 16) |
         (std::uint32_t{to_8_bits(c.green)} << 8) | to_8_bits(c.blue);
}

// The text screen's colours are those of the default palette whatever the graphics palette
// holds: the text mode has a palette of its own.
const std::array<std::uint32_t, 16>& text_colours() {
  static const std::array<std::uint32_t, 16> colours = [] {
    std::array<std::uint32_t, 16> c{};
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = argb(default_palette()[i]);
    return c;
  }();
  return colours;
}

}  // namespace

bool characters_visible_at(std::int64_t ms) { return ms % 500 < 250; }
bool cursor_visible_at(std::int64_t ms) { return ms % 250 < 125; }

void render_graphics(const VideoMemory& video, std::uint32_t* out) {
  std::array<std::uint32_t, VideoMemory::palette_entries> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = argb(video.palette(i));
  for (std::size_t i = 0; i < VideoMemory::visible_size; ++i) {
    out[i] = colours[video.pixel(i)];
  }
}

TextRendering render_text(const VideoMemory& video, bool show_blinking, bool show_cursor,
                          std::uint32_t* out) {
  const auto& colours = text_colours();
  TextRendering result;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * kColumns + column) * 2;
      const std::uint8_t code = video.text_byte(cell);
      const std::uint8_t attribute = video.text_byte(cell + 1);
      const std::uint32_t background = colours[(attribute >> 4) & 7];
      std::uint32_t foreground = colours[attribute & 15];
      if (attribute & 0x80) {
        result.has_blinking_characters = true;
        if (!show_blinking) foreground = background;
      }
      std::uint32_t* top_left = out + row * kCellHeight * kTextPixelWidth + column * kCellWidth;
      for (int y = 0; y < kCellHeight; ++y) {
        const std::uint16_t bits = vga_font_9x16[code][y];
        std::uint32_t* line = top_left + y * kTextPixelWidth;
        for (int x = 0; x < kCellWidth; ++x) {
          line[x] = (bits >> (8 - x)) & 1 ? foreground : background;
        }
      }
    }
  }
  // The cursor stands in a cell; at column 81 (a full row) it waits for the next character
  // and is not shown, as the BIOS keeps it at the row's end.
  const int row = video.cursor_row();
  const int column = video.cursor_column();
  if (row >= 1 && row <= kRows && column >= 1 && column <= kColumns) {
    result.has_cursor = true;
    if (show_cursor) {
      const std::size_t cell = static_cast<std::size_t>((row - 1) * kColumns + column - 1) * 2;
      const std::uint32_t colour = colours[video.text_byte(cell + 1) & 15];
      for (int y = kCursorFirstLine; y <= kCursorLastLine; ++y) {
        std::uint32_t* line =
            out + ((row - 1) * kCellHeight + y) * kTextPixelWidth + (column - 1) * kCellWidth;
        std::fill(line, line + kCellWidth, colour);
      }
    }
  }
  return result;
}

}  // namespace quorvex
