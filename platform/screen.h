#pragma once
// The display in its two modes (the 320 x 200 screen of 256 colours and the 80 x 25 text
// screen), the palette and the drawing operations. Coordinates and colours are game numbers,
// rounded to the nearest integer (ties to even) with to_int16; drawing off the graphics screen
// is clipped, and drawing while the text screen shows ends the program with "Illegal function
// call".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/video_memory.h"

namespace quorvex {

class Files;
class TextCells;

// A rectangle of pixels held off the screen, in storage its owner provides: width and height
// as 16-bit little-endian words, then width x height colour indices, rows from the top. A
// block needs 4 + w x h bytes; the storage's size is its capacity.
class PixelBlock {
 public:
  explicit PixelBlock(std::span<std::uint8_t> storage) : bytes_(storage) {}
  std::size_t capacity() const { return bytes_.size(); }
  int width() const { return bytes_.size() < 4 ? 0 : bytes_[0] | (bytes_[1] << 8); }
  int height() const { return bytes_.size() < 4 ? 0 : bytes_[2] | (bytes_[3] << 8); }
  void set_size(int w, int h);
  std::uint8_t* pixels() { return bytes_.data() + 4; }
  const std::uint8_t* pixels() const { return bytes_.data() + 4; }

 private:
  std::span<std::uint8_t> bytes_;
};

class Screen {
 public:
  // Draws into video; a mode switch or a clear resets the text grid, and a line of colour -1
  // takes the text colour. Screen images are read through files.
  Screen(VideoMemory& video, TextCells& text, Files& files)
      : video_(video), text_(text), files_(files) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Each switch does nothing when its screen already shows; otherwise the screen starts
  // blank (graphics: all 0 and the default palette).
  void set_graphics_mode();
  void set_text_mode();
  void clear_screen();
  // Components taken three at a time as red, green, blue of entries first, first + 1, ...,
  // wrapping after 255; only their low 6 bits count.
  void write_palette(int first, std::span<const std::uint8_t> values);
  // Offset taken modulo 65,536, the value's low 8 bits stored.
  void write_video_byte(std::int32_t offset, int value);
  // The colour index at (x, y), or -1 off the screen.
  int read_pixel(float x, float y);
  // Colour -1 is the current text colour; any other value counts modulo 256.
  void draw_line(float x1, float y1, float x2, float y2, float colour);
  void fill_box(float x1, float y1, float x2, float y2, float colour);
  void get_block(float x1, float y1, float x2, float y2, PixelBlock block);
  void put_block(float x, float y, const PixelBlock& block);
  // Copies a saved stretch of display memory into the text screen.
  void load_screen_image(std::string_view file_name);

  DisplayMode mode() const { return video_.mode(); }

 private:
  void require_graphics() const;

  VideoMemory& video_;
  TextCells& text_;
  Files& files_;
};

}  // namespace quorvex
