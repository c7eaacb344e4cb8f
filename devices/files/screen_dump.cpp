/*
 * Reads the video memory, without changing it, into raw bytes, an RGB picture or UTF-8 text.
 * write_screen_dump chooses by file name: a PNG goes through rgb_image and encode_png, anything
 * else through raw_dump, and both end in write_output_file. The first two conversions follow the
 * current display mode, while text_screen_utf8 reads the text memory whatever the mode.
 */
#include "devices/files/screen_dump.h"

#include <cctype>

#include "devices/files/output_file.h"
#include "devices/video/rgb666.h"
#include "platform/cp437.h"
#include "platform/font_8x8.h"

namespace quorvex {

std::vector<std::uint8_t> raw_dump(const VideoMemory& video) {
  std::vector<std::uint8_t> out;
  if (video.mode() == DisplayMode::text) {
    out.resize(VideoMemory::text_size);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = video.text_byte(i);
    return out;
  }
  out.assign(video.graphics(), video.graphics() + VideoMemory::visible_size);
  for (std::size_t e = 0; e < VideoMemory::palette_entries; ++e) {
    const Rgb666 c = video.palette(e);
    out.push_back(c.red);
    out.push_back(c.green);
    out.push_back(c.blue);
  }
  return out;
}

RgbImage rgb_image(const VideoMemory& video) {
  RgbImage image;
  // `at` is a byte index, three times the pixel index, and image.rgb must already have its full
  // size.
  const auto put = [&](std::size_t at, Rgb666 c) {
    image.rgb[at] = to_8_bits(c.red);
    image.rgb[at + 1] = to_8_bits(c.green);
    image.rgb[at + 2] = to_8_bits(c.blue);
  };
  if (video.mode() == DisplayMode::graphics) {
    image.width = VideoMemory::width;
    image.height = VideoMemory::height;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t i = 0; i < VideoMemory::visible_size; ++i) {
      put(i * 3, video.palette(video.pixel(i)));
    }
    return image;
  }
  image.width = 640;
  image.height = 200;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  // Text colours come from the default palette, so the palette held in video has no effect on
  // them.
  const auto& colours = default_palette();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // A cell is two bytes, character then attribute: row 1, column 2 starts at (80 + 2) * 2 =
      // 164.
      const std::size_t cell = (static_cast<std::size_t>(row) * 80 + col) * 2;
      const std::uint8_t code = video.text_byte(cell);
      const std::uint8_t attr = video.text_byte(cell + 1);
      // The low four bits are the foreground and the next three the background, so 0x1E is colour
      // 14 on 1. Bit 7, the blink bit, is masked off.
      const Rgb666 fg = colours[attr & 15], bg = colours[(attr >> 4) & 7];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Bit 7 of a glyph row is its leftmost pixel.
          const bool ink = font_8x8[code][y] & (0x80 >> x);
          const std::size_t px = static_cast<std::size_t>(row * 8 + y) * 640 + col * 8 + x;
          put(px * 3, ink ? fg : bg);
        }
      }
    }
  }
  return image;
}

bool is_png_name(const std::filesystem::path& path) { return has_extension(path, ".png"); }

std::string write_png(const std::filesystem::path& path, const RgbImage& image) {
  return write_output_file(path, encode_png(image));
}

std::string write_screen_dump(const std::filesystem::path& path, const VideoMemory& video) {
  if (is_png_name(path)) return write_png(path, rgb_image(video));
  return write_output_file(path, raw_dump(video));
}

std::string text_screen_utf8(const VideoMemory& video) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    std::size_t keep = 0;  // bytes up to the last non-space character
    for (int col = 0; col < 80; ++col) {
      const std::uint8_t code = video.text_byte((static_cast<std::size_t>(row) * 80 + col) * 2);
      line += cp437_to_utf8(code);
      // keep counts bytes, not columns, because a character can take several bytes in UTF-8;
      // cutting there never splits one. Blanks between characters survive, and a blank row becomes
      // a bare newline, so the count of lines stays 25.
      if (code != ' ' && code != 0 && code != 255) keep = line.size();
    }
    line.resize(keep);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace quorvex
