/*
 * Turns the contents of a VideoMemory into forms that can be kept, viewed or compared: raw bytes,
 * an RGB picture or UTF-8 text. write_screen_dump is the way to a file: a ".png" path goes through
 * rgb_image and write_png, any other path gets the bytes of raw_dump. The screen is only read,
 * never changed. Both file writers return an empty string on success and the reason on failure.
 * text_screen_utf8 is separate from the files and builds its lines from cp437_to_utf8.
 */
#include "host/virtual/screen_dump.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/font_8x8.h"

namespace quorvex::virt {

// The layout depends on the mode and nothing in the bytes names it: text mode gives the character
// and attribute bytes alone, graphics mode gives the pixels followed by the palette.
std::vector<std::uint8_t> raw_dump(const VideoMemory& video) {
  std::vector<std::uint8_t> out;
  if (video.mode() == DisplayMode::text) {
    out.resize(VideoMemory::text_size);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = video.text_byte(i);
    return out;
  }
  out.assign(video.graphics(), video.graphics() + VideoMemory::visible_size);
  // The pixel bytes are only palette indexes, so the palette has to go along. Its components are
  // written as stored, not scaled to 8 bits as in rgb_image.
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
  // `at` is a byte offset into the picture, not a pixel number, so callers multiply by 3.
  const auto put = [&](std::size_t at, Rgb666 c) {
    image.rgb[at] = Rgb666::to_8bit(c.red);
    image.rgb[at + 1] = Rgb666::to_8bit(c.green);
    image.rgb[at + 2] = Rgb666::to_8bit(c.blue);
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
  // 80 columns and 25 rows of 8x8 characters.
  image.width = 640;
  image.height = 200;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  // Text is coloured from the default palette, so entries changed in video.palette() have no
  // effect on it.
  const auto& colours = default_palette();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // A cell is two bytes, character then attribute: row 1, column 2 starts at (80 + 2) * 2 =
      // 164, with its attribute at 165.
      const std::size_t cell = (static_cast<std::size_t>(row) * 80 + col) * 2;
      const std::uint8_t code = video.text_byte(cell);
      const std::uint8_t attr = video.text_byte(cell + 1);
      // The low four bits are the ink, the next three the background. Attribute 0x1E gives ink 14
      // on background 1; the top bit is ignored, so 0x9E looks the same.
      const Rgb666 fg = colours[attr & 15], bg = colours[(attr >> 4) & 7];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // The high bit of a font row is its leftmost pixel.
          const bool ink = font_8x8[code][y] & (0x80 >> x);
          const std::size_t px = static_cast<std::size_t>(row * 8 + y) * 640 + col * 8 + x;
          put(px * 3, ink ? fg : bg);
        }
      }
    }
  }
  return image;
}

std::string write_png(const std::filesystem::path& path, const RgbImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path.string();
  // With no error callbacks given, libpng's default handler jumps to the setjmp point below when a
  // later call fails.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Failed creation and any later libpng error end in this one branch. setjmp comes last because
  // it needs a valid png, and neither pointer is reassigned between it and a jump, so both still
  // hold their values here. The file is closed and then removed, so that no partial picture stays
  // behind.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::filesystem::remove(path);
    return "cannot encode " + path.string();
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can show up first in this result.
  if (std::fclose(f) != 0) return "cannot write " + path.string();
  return {};
}

std::string write_screen_dump(const std::filesystem::path& path, const VideoMemory& video) {
  // The match is exact: "a.PNG" gets a raw dump.
  if (path.extension() == ".png") return write_png(path, rgb_image(video));
  const auto bytes = raw_dump(video);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes, so the one test after it covers a failed open, write or flush.
  out.close();
  if (!out) return "cannot write " + path.string();
  return {};
}

std::string cp437_to_utf8(std::uint8_t code) {
  static constexpr std::array<char16_t, 32> low = {
      u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
      u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
      u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
      u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};
  static constexpr std::array<char16_t, 128> high = {
      u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
      u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
      u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
      u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
      u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
      u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
      u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
      u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
      u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
      u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
      u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
      u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
      u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
      u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
      u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
      u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u' '};
  // Codes 32 to 126 are the same in Unicode; only the others need a table or the special case for
  // 127.
  char32_t u = code;
  if (code < 32) u = low[code];
  else if (code == 127) u = u'\u2302';
  else if (code >= 128) u = high[code - 128];
  // Every character here fits in three UTF-8 bytes. Code 128 is U+00C7 and becomes C3 87; code 1
  // is U+263A and becomes E2 98 BA.
  std::string out;
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
  return out;
}

// Gives 25 lines, blank ones included, each without its trailing spaces. The mode is not checked:
// the text bytes are read as they stand.
std::string text_screen_utf8(const VideoMemory& video) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    std::size_t keep = 0;  // bytes up to the last non-space character
    for (int col = 0; col < 80; ++col) {
      const std::uint8_t code = video.text_byte((static_cast<std::size_t>(row) * 80 + col) * 2);
      line += cp437_to_utf8(code);
      // Codes 0 and 255 show as blanks too. `keep` is taken after a whole character was added, so
      // the cut below cannot split a UTF-8 sequence.
      if (code != ' ' && code != 0 && code != 255) keep = line.size();
    }
    line.resize(keep);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace quorvex::virt
