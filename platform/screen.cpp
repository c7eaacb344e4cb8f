// The video surface: the two modes, the palette and the drawing operations.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byte_source.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/screen.h"
#include "platform/text_cells.h"

namespace quorvex {

namespace {

constexpr int kWidth = VideoMemory::width;
constexpr int kHeight = VideoMemory::height;

bool on_screen(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

}  // namespace

void PixelBlock::set_size(int w, int h) {
  bytes_[0] = static_cast<std::uint8_t>(w & 0xFF);
  bytes_[1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
  bytes_[2] = static_cast<std::uint8_t>(h & 0xFF);
  bytes_[3] = static_cast<std::uint8_t>((h >> 8) & 0xFF);
}

void Screen::require_graphics() const {
  if (video_.mode() != DisplayMode::graphics) fatal_error("Illegal function call");
}

void Screen::set_graphics_mode() {
  if (video_.mode() == DisplayMode::graphics) return;
  video_.fill_pixels(0, 0, VideoMemory::graphics_size);
  const auto& palette = default_palette();
  for (std::size_t i = 0; i < palette.size(); ++i) video_.set_palette(i, palette[i]);
  text_.reset(40);
  video_.set_mode(DisplayMode::graphics);
  video_.touch();
}

void Screen::set_text_mode() {
  if (video_.mode() == DisplayMode::text) return;
  for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) {
    video_.set_text_byte(i, ' ');
    video_.set_text_byte(i + 1, 7);
  }
  text_.reset(80);
  video_.set_mode(DisplayMode::text);
  video_.touch();
}

void Screen::clear_screen() {
  // The game clears only the graphics screen; on the text screen this blanks the cells.
  if (video_.mode() == DisplayMode::graphics) {
    video_.fill_pixels(0, 0, VideoMemory::visible_size);
  } else {
    for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) {
      video_.set_text_byte(i, ' ');
      video_.set_text_byte(i + 1, text_.state().attribute());
    }
  }
  text_.home();
  video_.touch();
}

void Screen::write_palette(int first, std::span<const std::uint8_t> values) {
  // Each entry changes when its blue component arrives, as the VGA colour registers do; a
  // trailing red or red and green without a blue change nothing.
  std::size_t entry = static_cast<std::size_t>(first) & 0xFF;
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    video_.set_palette(entry, {static_cast<std::uint8_t>(values[i] & 63),
                               static_cast<std::uint8_t>(values[i + 1] & 63),
                               static_cast<std::uint8_t>(values[i + 2] & 63)});
    entry = (entry + 1) & 0xFF;
  }
  video_.touch();
}

void Screen::write_video_byte(std::int32_t offset, int value) {
  const auto at = static_cast<std::size_t>(static_cast<std::uint32_t>(offset) & 0xFFFF);
  video_.set_pixel(at, static_cast<std::uint8_t>(value & 0xFF));
  if (at < VideoMemory::visible_size) video_.touch();
}

int Screen::read_pixel(float x, float y) {
  require_graphics();
  const int px = to_int16(x);
  const int py = to_int16(y);
  if (!on_screen(px, py)) return -1;
  return video_.pixel(static_cast<std::size_t>(py) * kWidth + px);
}

namespace {

std::uint8_t colour_index(float colour, const TextState& text) {
  const int c = drawing_colour(colour);
  return static_cast<std::uint8_t>(c == -1 ? text.colour : c);
}

}  // namespace

void Screen::draw_line(float x1, float y1, float x2, float y2, float colour) {
  require_graphics();
  const int ax = to_int16(x1), ay = to_int16(y1), bx = to_int16(x2), by = to_int16(y2);
  const std::uint8_t c = colour_index(colour, text_.state());
  // One pixel per step along the longer axis; the shorter coordinate follows the ideal line,
  // rounded half away from the start point so that the pattern is the same both ways round.
  const int dx = bx - ax, dy = by - ay;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i <= steps; ++i) {
    int x = ax, y = ay;
    if (steps > 0) {
      const auto along = [&](int d) {
        const long num = 2L * d * i;
        const long den = 2L * steps;
        return static_cast<int>((num >= 0 ? num + steps : num - steps) / den);
      };
      x = ax + along(dx);
      y = ay + along(dy);
    }
    if (on_screen(x, y)) video_.set_pixel(static_cast<std::size_t>(y) * kWidth + x, c);
  }
  video_.touch();
}

void Screen::fill_box(float x1, float y1, float x2, float y2, float colour) {
  require_graphics();
  const int ax = to_int16(x1), ay = to_int16(y1), bx = to_int16(x2), by = to_int16(y2);
  const std::uint8_t c = colour_index(colour, text_.state());
  const int left = std::max(std::min(ax, bx), 0), right = std::min(std::max(ax, bx), kWidth - 1);
  const int top = std::max(std::min(ay, by), 0), bottom = std::min(std::max(ay, by), kHeight - 1);
  if (left > right || top > bottom) return;
  BulkPixels bulk(video_, top, bottom - top + 1);
  for (int y = top; y <= bottom; ++y) {
    bulk.fill(static_cast<std::size_t>(y) * kWidth + left, c,
              static_cast<std::size_t>(right - left + 1));
  }
  video_.touch();
}

void Screen::get_block(float x1, float y1, float x2, float y2, PixelBlock block) {
  require_graphics();
  const int ax = to_int16(x1), ay = to_int16(y1), bx = to_int16(x2), by = to_int16(y2);
  const int w = std::abs(bx - ax) + 1, h = std::abs(by - ay) + 1;
  const int left = std::min(ax, bx), top = std::min(ay, by);
  if (4 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > block.capacity()) {
    fatal_error("Illegal function call");
  }
  // A rectangle reaching off the screen has no pixels to copy there; refusing it keeps the
  // block a faithful copy, as put_block refuses to write beyond the screen.
  if (!on_screen(left, top) || !on_screen(left + w - 1, top + h - 1)) {
    fatal_error("Illegal function call");
  }
  block.set_size(w, h);
  std::uint8_t* out = block.pixels();
  for (int row = 0; row < h; ++row) {
    copy_row(out + static_cast<std::size_t>(row) * w,
             video_.graphics() + static_cast<std::size_t>(top + row) * kWidth + left,
             static_cast<std::size_t>(w));
  }
}

void Screen::put_block(float x, float y, const PixelBlock& block) {
  require_graphics();
  const int px = to_int16(x), py = to_int16(y);
  const int w = block.width(), h = block.height();
  if (block.capacity() < 4 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
    fatal_error("Illegal function call");
  }
  if (px < 0 || py < 0 || px + w - 1 > kWidth - 1 || py + h - 1 > kHeight - 1) {
    fatal_error("Illegal function call");
  }
  const std::uint8_t* in = block.pixels();
  BulkPixels bulk(video_, py, h);
  for (int row = 0; row < h; ++row) {
    bulk.copy(static_cast<std::size_t>(py + row) * kWidth + px,
              in + static_cast<std::size_t>(row) * w, static_cast<std::size_t>(w));
  }
  video_.touch();
}

void Screen::load_screen_image(std::string_view file_name) {
  ByteSource file(files_.open_for_reading(file_name));
  std::array<std::uint8_t, 7> header{};
  const std::size_t got = file.read(header);
  if (got < header.size()) return;  // no data behind a short header
  const unsigned segment = header[1] | (header[2] << 8);
  const unsigned offset = header[3] | (header[4] << 8);
  const unsigned length = header[5] | (header[6] << 8);
  // Only the colour text screen's memory is ours to write: a header naming other memory
  // copies nothing, and bytes that would land beyond its 4,000 are dropped.
  if (segment != 0xB800 || offset >= VideoMemory::text_size) return;
  std::array<std::uint8_t, VideoMemory::text_size> data{};
  const std::size_t wanted = std::min<std::size_t>(length, VideoMemory::text_size - offset);
  const std::size_t n = file.read(std::span(data.data(), wanted));
  for (std::size_t i = 0; i < n; ++i) video_.set_text_byte(offset + i, data[i]);
  video_.touch();
}

}  // namespace quorvex
