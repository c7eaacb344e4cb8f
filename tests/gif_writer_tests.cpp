#include "pictures/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/virtual/screen_dump.h"
#include "host/virtual/virtual_host.h"
#include "pictures/lzw_decoder.h"
#include "pictures/picture_loader.h"

namespace quorvex {
namespace {

enum class Pattern { noise, gradient, flat, stripes };

struct RoundTrip {
  const char* name;
  int left, top, width, height;
  int colours;  // 0: no global colour table
  bool interlaced;
  Pattern pattern;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

GifImage make_image(const RoundTrip& c) {
  GifImage image;
  image.left = c.left;
  image.top = c.top;
  image.width = c.width;
  image.height = c.height;
  image.interlaced = c.interlaced;
  image.background = 1;
  const int range = c.colours == 0 ? 256 : c.colours;
  std::mt19937 random(static_cast<unsigned>(c.width * 1000 + c.height));
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      int v = 0;
      switch (c.pattern) {
        case Pattern::noise:
          v = static_cast<int>(random() % static_cast<unsigned>(range));
          break;
        case Pattern::gradient:
          v = (x + 2 * y) % range;
          break;
        case Pattern::flat:
          v = range - 1;
          break;
        case Pattern::stripes:
          v = (y / 3) % range;
          break;
      }
      image.pixels.push_back(static_cast<std::uint8_t>(v));
    }
  }
  for (int i = 0; i < c.colours; ++i) {
    image.palette.push_back({static_cast<std::uint8_t>(i % 64),
                             static_cast<std::uint8_t>(63 - i % 64),
                             static_cast<std::uint8_t>((i * 7) % 64)});
  }
  return image;
}

class WriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(WriterRoundTrip, TheLoaderShowsWhatWasWritten) {
  const RoundTrip& c = GetParam();
  const GifImage image = make_image(c);
  const std::vector<std::uint8_t> bytes = encode_gif87a(image);

  virt::VirtualMachine vm;
  ByteSource source(bytes);
  ASSERT_EQ(run_program(vm.machine(), [&](Machine& m) { show_picture(m, source); }), 0)
      << vm.host().reports();

  const VideoMemory& video = vm->video();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
      const int expected =
          inside ? image.pixels[static_cast<std::size_t>((y - c.top) * c.width + (x - c.left))]
                 : image.background;
      ASSERT_EQ(video.pixel(static_cast<std::size_t>(y) * 320 + x), expected)
          << "first difference at (" << x << ", " << y << ")";
    }
  }
  // The table is padded with black up to a power of two; entries beyond it keep the mode's.
  std::size_t table_size = c.colours == 0 ? 0 : 2;
  while (table_size < image.palette.size()) table_size *= 2;
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb666 expected = i < image.palette.size() ? image.palette[i]
                            : i < table_size         ? Rgb666{}
                                                     : default_palette()[i];
    ASSERT_EQ(video.palette(i), expected) << "palette entry " << i;
  }
  // The trailer is the last byte, and nothing in front of it was left unread but the
  // zero-length block and the trailer itself.
  EXPECT_EQ(bytes.back(), ';');
  EXPECT_EQ(source.position(), bytes.size() - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Gif87a, WriterRoundTrip,
    ::testing::Values(
        // Noise fills the 4,096 codes several times over: clear codes mid-stream.
        RoundTrip{"Noise256", 0, 0, 320, 200, 256, false, Pattern::noise},
        RoundTrip{"Noise256Interlaced", 0, 0, 320, 200, 256, true, Pattern::noise},
        RoundTrip{"Gradient256", 0, 0, 320, 200, 256, false, Pattern::gradient},
        RoundTrip{"FlatLongStrings", 0, 0, 320, 200, 16, false, Pattern::flat},
        RoundTrip{"TwoColours", 0, 0, 320, 200, 2, true, Pattern::noise},
        RoundTrip{"ThreeColoursPaddedToFour", 10, 20, 77, 33, 3, false, Pattern::noise},
        RoundTrip{"SixteenColoursSmallInterlaced", 5, 5, 7, 13, 16, true, Pattern::stripes},
        RoundTrip{"At100And50", 100, 50, 40, 30, 64, false, Pattern::noise},
        RoundTrip{"NoColourTable", 30, 40, 50, 60, 0, true, Pattern::noise},
        RoundTrip{"OnePixel", 319, 199, 1, 1, 2, false, Pattern::flat},
        RoundTrip{"TwoRowsInterlaced", 0, 0, 320, 2, 4, true, Pattern::noise},
        RoundTrip{"ThreeRowsInterlaced", 0, 0, 320, 3, 4, true, Pattern::noise},
        RoundTrip{"FourRowsInterlaced", 0, 0, 320, 4, 4, true, Pattern::stripes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, ComponentsInTheFileGiveThe6BitValueBackWhenDividedBy4) {
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(component_to_file(static_cast<std::uint8_t>(v)) / 4, v) << v;
  }
  EXPECT_EQ(component_to_file(63), 255);
  EXPECT_EQ(component_to_file(0), 0);
}

TEST(Writer, NoiseSendsAClearCodeEachTimeTheTableFills) {
  // With 9-bit to 12-bit codes and 256 colours, noise adds one entry per pixel or so: the
  // 3,838 free codes run out many times in 64,000 pixels. A clear code shows as the end of
  // the decoder's table (next_free back to 258): count them by decoding code by code.
  GifImage image = make_image({"", 0, 0, 320, 200, 256, false, Pattern::noise});
  const std::vector<std::uint8_t> bytes = encode_gif87a(image);
  const std::size_t data_start = 13 + 3 * 256 + 10 + 1;
  ByteSource source(std::span<const std::uint8_t>(bytes).subspan(data_start));
  BitReader reader(source, 9);
  int clears = 0, next_free = 258, codes_since_clear = 0;
  for (;;) {
    const int code = reader.next_code();
    if (code == 257) break;
    if (code == 256) {
      if (clears > 0) {
        EXPECT_EQ(next_free, 4096) << "a clear code before the table was full";
      }
      ++clears;
      next_free = 258;
      codes_since_clear = 0;
      reader.set_width(9);
      continue;
    }
    ASSERT_LE(code, next_free);
    if (codes_since_clear++ > 0 && next_free < 4096) {
      ++next_free;
      if (next_free > reader.code_mask() && reader.code_width() < 12) {
        reader.set_width(reader.code_width() + 1);
      }
    }
  }
  EXPECT_GE(clears, 10);
}

TEST(Writer, ImagesItCannotWriteAreRefused) {
  GifImage image = make_image({"", 0, 0, 4, 4, 4, false, Pattern::noise});
  image.pixels[5] = 4;  // beyond a 4-colour table
  EXPECT_THROW(encode_gif87a(image), std::invalid_argument);
  image = make_image({"", 0, 0, 4, 4, 4, false, Pattern::noise});
  image.pixels.pop_back();
  EXPECT_THROW(encode_gif87a(image), std::invalid_argument);
  image = make_image({"", 0, 0, 4, 4, 4, false, Pattern::noise});
  image.left = 65536;
  EXPECT_THROW(encode_gif87a(image), std::invalid_argument);
  image = make_image({"", 0, 0, 4, 4, 4, false, Pattern::noise});
  image.palette.resize(257);
  EXPECT_THROW(encode_gif87a(image), std::invalid_argument);
}

TEST(Writer, ACapturedScreenLoadsBackAsTheSameScreen) {
  virt::VirtualMachine drawn;
  drawn->set_graphics_mode();
  drawn->fill_box(10, 10, 200, 150, 40);
  drawn->draw_line(0, 199, 319, 0, 200);
  drawn->locate(3, 4);
  drawn->print_line("Captured");
  const std::vector<std::uint8_t> palette = {63, 0, 0, 0, 63, 0};
  drawn->write_palette(254, palette);

  const std::vector<std::uint8_t> bytes = encode_gif87a(capture_screen(drawn->video()));
  virt::VirtualMachine loaded;
  ByteSource source(bytes);
  ASSERT_EQ(run_program(loaded.machine(), [&](Machine& m) { show_picture(m, source); }), 0);
  EXPECT_EQ(virt::raw_dump(loaded->video()), virt::raw_dump(drawn->video()));
}

}  // namespace
}  // namespace quorvex
