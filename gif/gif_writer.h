#pragma once
// Our GIF87a encoder: exactly the subset the picture loader reads. Signature "GIF87a", the
// logical screen, a global colour table or none, the background index, aspect byte 0, no
// extensions, one image (position, size, interlace flag) in LZW data that start with a clear
// code, send a clear code whenever the table fills, and end with the end code; then a
// zero-length sub-block and the trailer ";". The game's pictures and the tests' files are
// made with it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video_memory.h"

namespace quorvex {

struct GifImage {
  int left = 0, top = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width x height colour indices, rows from the top
  // 2 to 256 colours, padded with black to a power of two; empty: no global colour table.
  std::vector<Rgb666> palette;
  std::uint8_t background = 0;
  bool interlaced = false;
  int screen_width = 320, screen_height = 200;
};

// A 6-bit component as the file's 8-bit one: v * 4 + v / 16 spreads 0 to 63 over the full 0
// to 255 (63 becomes 255) and the loader's division by 4 gives v back.
constexpr std::uint8_t component_to_file(std::uint8_t v) {
  return static_cast<std::uint8_t>((v & 63) * 4 + (v & 63) / 16);
}

// The file's bytes. Throws std::invalid_argument when the image cannot be written as asked:
// sizes and positions outside 0 to 65,535, a pixel count that is not width x height, more
// than 256 colours, or a pixel at or above the table's size (padded to a power of two).
std::vector<std::uint8_t> encode_gif87a(const GifImage& image);

// An image's LZW data as they follow its minimum code size byte: a clear code first and
// whenever the table fills, the end code, in sub-blocks, then the zero-length sub-block.
// Pixels in the order the decoder fills them, each below 2^min_code_size.
void append_lzw_image_data(std::vector<std::uint8_t>& out, int min_code_size,
                           const std::vector<std::uint8_t>& pixels);

// Writes encode_gif87a(image) to path; an empty string on success, else what went wrong.
std::string write_gif87a(const std::filesystem::path& path, const GifImage& image);

// The graphics screen as it shows now: all 320 x 200 pixels with the 256-entry palette.
GifImage capture_screen(const VideoMemory& video);

}  // namespace quorvex
