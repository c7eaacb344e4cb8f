#pragma once
// Pictures as PNG files, for every host: the virtual machine's screen dumps and the window's
// screenshots.

#include <cstdint>
#include <vector>

namespace quorvex {

// 8 bits a component, rows top to bottom, no padding.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// An 8-bit RGB PNG file's bytes. Throws std::bad_alloc when memory runs out.
std::vector<std::uint8_t> encode_png(const RgbImage& image);

}  // namespace quorvex
