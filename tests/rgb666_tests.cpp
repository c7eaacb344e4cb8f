#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/files/screen_dump.h"
#include "devices/video/rgb666.h"
#include "devices/video/screen_pixels.h"
#include "platform/video_memory.h"

namespace quorvex {
namespace {

// Every 6-bit level against v × 255 / 63 rounded, and every way a screen leaves the machine
// (the window's and the page's pixels, PNG and screen dumps' RGB) against the one conversion:
// a second formula anywhere shows as one level off somewhere in 0 to 63.
TEST(Rgb666, EveryLevelIsRoundedOnceAndEveryOutputAgrees) {
  VideoMemory video;
  video.set_mode(DisplayMode::graphics);
  for (int v = 0; v < 64; ++v) {
    const auto level = static_cast<std::uint8_t>(v);
    const auto expected = static_cast<std::uint8_t>(std::lround(v * 255.0 / 63.0));
    EXPECT_EQ(to_8_bits(level), expected) << "level " << v;
    // Each component its own level, so that a mix-up of red, green and blue shows too.
    video.set_palette(static_cast<std::size_t>(v),
                      {level, static_cast<std::uint8_t>(63 - v), static_cast<std::uint8_t>(v / 2)});
    video.set_pixel(static_cast<std::size_t>(v), level);
  }
  std::vector<std::uint32_t> argb(VideoMemory::visible_size);
  render_graphics(video, argb.data());
  const RgbImage image = rgb_image(video);
  for (int v = 0; v < 64; ++v) {
    const std::uint32_t want = 0xFF000000u |
                               std::uint32_t{to_8_bits(static_cast<std::uint8_t>(v))} << 16 |
                               std::uint32_t{to_8_bits(static_cast<std::uint8_t>(63 - v))} << 8 |
                               to_8_bits(static_cast<std::uint8_t>(v / 2));
    EXPECT_EQ(argb[static_cast<std::size_t>(v)], want) << "window and page, level " << v;
    const std::size_t at = static_cast<std::size_t>(v) * 3;
    EXPECT_EQ(image.rgb[at], to_8_bits(static_cast<std::uint8_t>(v))) << "PNG, level " << v;
    EXPECT_EQ(image.rgb[at + 1], to_8_bits(static_cast<std::uint8_t>(63 - v)));
    EXPECT_EQ(image.rgb[at + 2], to_8_bits(static_cast<std::uint8_t>(v / 2)));
  }
}

}  // namespace
}  // namespace quorvex
