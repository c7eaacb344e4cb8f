/*
 * Builds the default palette and copies one display memory into another. The palette is computed
 * once, at the first request, and shared from then on. The copy compares before it writes,
 * stamping changed rows and a changed palette with the receiver's own version and then moving that
 * version on, which is what a host checks to decide what to redraw.
 */
#include "platform/video_memory.h"

#include <algorithm>

namespace quorvex {

namespace {

std::array<Rgb666, 256> make_default_palette() {
  std::array<Rgb666, 256> p{};
  constexpr std::uint8_t standard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {standard[i][0], standard[i][1], standard[i][2]};
  constexpr std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  constexpr std::uint8_t rings[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Each hue as indices into the ring's five levels: blue, magenta, red, yellow, green, cyan.
  constexpr std::uint8_t hues[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  // Ring k starts at entry 32 + 24 * k, so the last ends at 247. For k = 1, h = 2, entry 58, the
  // hue {2, 0, 4} picks 47, 31, 63 from the second ring.
  for (int k = 0; k < 9; ++k) {
    for (int h = 0; h < 24; ++h) {
      p[32 + 24 * k + h] = {rings[k][hues[h][0]], rings[k][hues[h][1]], rings[k][hues[h][2]]};
    }
  }
  // Entries 248 to 255 stay black.
  return p;
}

}  // namespace

const std::array<Rgb666, 256>& default_palette() {
  static const std::array<Rgb666, 256> palette = make_default_palette();
  return palette;
}

void VideoMemory::take_contents(const VideoMemory& from) {
  for (std::size_t at = 0; at < graphics_size; at += width) {
    // 65,536 is 204 rows of 320 and 256 bytes more, so the last pass must be cut short to stay
    // inside the array.
    const std::size_t n = std::min<std::size_t>(width, graphics_size - at);
    if (std::memcmp(graphics_.data() + at, from.graphics_.data() + at, n) == 0) continue;
    std::memcpy(graphics_.data() + at, from.graphics_.data() + at, n);
    // The receiver's version, not the source's: the two counters run independently, and hosts
    // compare against this one.
    row_written_[at / width] = version_;
  }
  if (palette_ != from.palette_) {
    palette_ = from.palette_;
    palette_written_ = version_;
  }
  text_ = from.text_;
  mode_ = from.mode_;
  cursor_row_ = from.cursor_row_;
  cursor_column_ = from.cursor_column_;
  // Moves the version on even when nothing differed; the row and palette marks then show that
  // there is nothing new in them.
  touch();
}

}  // namespace quorvex
