#pragma once
// A small picture for the tools' tests, written with our GIF writer.

#include <gtest/gtest.h>

#include <filesystem>

#include "gif/gif_writer.h"

namespace quorvex::testing {

// 320 x 200 of colour 0 with one row of colour 9, (21, 21, 63), at y 50 from x 100 to 120;
// colours 12 (63, 0, 0) and 14 (63, 63, 0) in the palette for trails.
inline void write_small_picture(const std::filesystem::path& path) {
  GifImage image;
  image.width = 320;
  image.height = 200;
  image.pixels.assign(320 * 200, 0);
  for (int x = 100; x <= 120; ++x) image.pixels[50 * 320 + x] = 9;
  image.palette.assign(16, Rgb666{});
  image.palette[9] = {21, 21, 63};
  image.palette[12] = {63, 0, 0};
  image.palette[14] = {63, 63, 0};
  ASSERT_EQ(write_gif87a(path, image), "");
}

}  // namespace quorvex::testing
