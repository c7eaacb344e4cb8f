#pragma once
// The GIF87a pictures: the game's data files and the tests' pictures, encoded by giflib.
// Signature "GIF87a", the logical screen, a global colour table or none, the background
// index, aspect byte 0, no extensions, one image (position, size, interlace flag), its LZW
// data and the trailer ";": exactly the subset the picture loader reads.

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

// The file's bytes, colours as to_8_bits gives them (the loader's division by 4 gives each
// 6-bit value back). Throws std::invalid_argument when the image cannot be written as asked:
// positions outside 0 to 65,535, sizes outside 1 to 65,535, a pixel count that is not
// width x height, more than 256 colours, or a pixel at or above the table's size (padded to
// a power of two).
std::vector<std::uint8_t> encode_gif87a(const GifImage& image);

// Writes encode_gif87a(image) to path; an empty string on success, else what went wrong.
std::string write_gif87a(const std::filesystem::path& path, const GifImage& image);

// The graphics screen as it shows now: all 320 x 200 pixels with the 256-entry palette.
GifImage capture_screen(const VideoMemory& video);

}  // namespace quorvex
