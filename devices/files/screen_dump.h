#pragma once
// Screen dumps: the bytes of the screen that is showing, raw or as a PNG picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/files/png_image.h"
#include "platform/video_memory.h"

namespace quorvex {

// Graphics mode: the 64,000 pixel bytes, then the 768 bytes of the palette (6-bit red, green,
// blue of entries 0 to 255). Text mode: the 4,000 bytes of text screen memory.
std::vector<std::uint8_t> raw_dump(const VideoMemory& video);

// The screen as RGB, 8 bits a component (each 6-bit value v as round(v * 255 / 63)).
// Graphics mode: 320 x 200. Text mode: 640 x 200, each cell drawn from the 8 x 8 glyphs in
// its foreground and background colours (blinking shown as steady).
RgbImage rgb_image(const VideoMemory& video);

// Whether a file name asks for a PNG: it ends in ".png", in any case (".PNG" too).
bool is_png_name(const std::filesystem::path& path);

// Writes an 8-bit RGB PNG through write_output_file; an empty string on success, else
// "cannot write PATH: REASON".
std::string write_png(const std::filesystem::path& path, const RgbImage& image);

// A raw dump, or a PNG when is_png_name(path). An empty string on success, else
// "cannot write PATH: REASON"; the file that was there before is then left as it was.
std::string write_screen_dump(const std::filesystem::path& path, const VideoMemory& video);

// The text screen as 25 lines of UTF-8, code page 437 shown as Unicode (0 and 255 as a
// space), trailing spaces removed, each line ended by a newline.
std::string text_screen_utf8(const VideoMemory& video);

}  // namespace quorvex
