#include "gif/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "devices/files/screen_dump.h"
#include "devices/video/rgb666.h"
#include "hosts/virtual/virtual_host.h"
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

// The whole screen as a loader should leave it: the image's pixels at its place, the
// background elsewhere, and the palette from the table, padded with black to a power of two,
// the mode's own entries beyond it.
void expect_screen_shows(const VideoMemory& video, const GifImage& image) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= image.left && x < image.left + image.width && y >= image.top &&
                          y < image.top + image.height;
      const int expected = inside ? image.pixels[static_cast<std::size_t>(
                                        (y - image.top) * image.width + (x - image.left))]
                                  : image.background;
      ASSERT_EQ(video.pixel(static_cast<std::size_t>(y) * 320 + x), expected)
          << "first difference at (" << x << ", " << y << ")";
    }
  }
  std::size_t table_size = image.palette.empty() ? 0 : 2;
  while (table_size < image.palette.size()) table_size *= 2;
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb666 expected = i < image.palette.size() ? image.palette[i]
                            : i < table_size         ? Rgb666{}
                                                     : default_palette()[i];
    ASSERT_EQ(video.palette(i), expected) << "palette entry " << i;
  }
}

// ---- giflib's decoder, reading memory.

struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

int read_memory(GifFileType* gif, GifByteType* out, int n) {
  auto& file = *static_cast<MemoryFile*>(gif->UserData);
  const std::size_t count =
      std::min(static_cast<std::size_t>(n), file.bytes.size() - file.position);
  std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(file.position), count, out);
  file.position += count;
  return static_cast<int>(count);
}

// What giflib's DGifSlurp makes of a file, as a GifImage (rows from the top, deinterlaced),
// or the reason it refused.
struct GiflibRead {
  std::string error;
  GifImage image;
  std::vector<GifColorType> colours;  // the global table as the file holds it, 8-bit
};

GiflibRead giflib_decode(const std::vector<std::uint8_t>& bytes) {
  GiflibRead r;
  MemoryFile file{bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&file, read_memory, &error);
  if (gif == nullptr) {
    r.error = GifErrorString(error);
    return r;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    r.error = gif->Error != 0 ? GifErrorString(gif->Error) : "no image";
  } else {
    const SavedImage& saved = gif->SavedImages[0];
    r.image.screen_width = gif->SWidth;
    r.image.screen_height = gif->SHeight;
    r.image.background = static_cast<std::uint8_t>(gif->SBackGroundColor);
    r.image.left = saved.ImageDesc.Left;
    r.image.top = saved.ImageDesc.Top;
    r.image.width = saved.ImageDesc.Width;
    r.image.height = saved.ImageDesc.Height;
    r.image.interlaced = saved.ImageDesc.Interlace;
    r.image.pixels.assign(saved.RasterBits,
                          saved.RasterBits + static_cast<std::size_t>(r.image.width) *
                                                 static_cast<std::size_t>(r.image.height));
    if (saved.ImageDesc.ColorMap != nullptr) r.error = "a local colour table";
    if (gif->SColorMap != nullptr) {
      r.colours.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
    }
  }
  DGifCloseFile(gif, &error);
  return r;
}

// How the LZW data of one of our files use the code table, read code by code.
struct CodeUse {
  int min_code_size = 0;
  int widest = 0;        // the widest code read
  int full_tables = 0;   // clear codes that came with the table full
  int early_clears = 0;  // clear codes, but the first, that came before it was full
};

// giflib's encoder sends its clear code when every entry up to 4094 is taken, leaving 4095
// unused: the table is as full as it ever gets.
constexpr int kTableFull = 4095;

CodeUse code_use(const std::vector<std::uint8_t>& bytes) {
  const bool has_table = (bytes[10] & 0x80) != 0;
  const std::size_t descriptor = 13 + (has_table ? 3u * (2u << (bytes[10] & 7)) : 0u);
  CodeUse use;
  use.min_code_size = bytes[descriptor + 10];
  const int clear = 1 << use.min_code_size, first_free = clear + 2;
  ByteSource source(std::span<const std::uint8_t>(bytes).subspan(descriptor + 11));
  BitReader reader(source, use.min_code_size + 1);
  int next_free = first_free;
  bool after_clear = true;
  bool first_code = true;
  for (;;) {
    use.widest = std::max(use.widest, reader.code_width());
    const int code = reader.next_code();
    if (code == clear + 1) break;
    if (code == clear) {
      if (next_free >= kTableFull) {
        ++use.full_tables;
      } else if (!first_code) {
        ++use.early_clears;
      }
      first_code = false;
      next_free = first_free;
      after_clear = true;
      reader.set_width(use.min_code_size + 1);
      continue;
    }
    EXPECT_LE(code, next_free);
    first_code = false;
    if (!after_clear && next_free < 4096) {
      ++next_free;
      if (next_free > reader.code_mask() && reader.code_width() < 12) {
        reader.set_width(reader.code_width() + 1);
      }
    }
    after_clear = false;
  }
  return use;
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
  expect_screen_shows(vm->video(), image);
  // The trailer is the last byte, and nothing in front of it was left unread but the
  // zero-length block and the trailer itself.
  EXPECT_EQ(bytes.back(), ';');
  EXPECT_EQ(source.position(), bytes.size() - 2);
}

// Our writer checked by a decoder that is not ours, so that a fault shared by our writer and
// our decoder (the rows' order, the table's size, the colours) cannot cancel out.
TEST_P(WriterRoundTrip, GiflibReadsWhatWasWritten) {
  const RoundTrip& c = GetParam();
  const GifImage image = make_image(c);
  const std::vector<std::uint8_t> bytes = encode_gif87a(image);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");

  const GiflibRead read = giflib_decode(bytes);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.image.left, image.left);
  EXPECT_EQ(read.image.top, image.top);
  EXPECT_EQ(read.image.width, image.width);
  EXPECT_EQ(read.image.height, image.height);
  EXPECT_EQ(read.image.interlaced, image.interlaced);
  EXPECT_EQ(read.image.background, image.background);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_EQ(read.image.pixels[i], image.pixels[i])
        << "first difference at (" << i % static_cast<std::size_t>(image.width) << ", "
        << i / static_cast<std::size_t>(image.width) << ")";
  }
  if (image.palette.empty()) {
    EXPECT_TRUE(read.colours.empty());
    return;
  }
  ASSERT_GE(read.colours.size(), image.palette.size());
  for (std::size_t i = 0; i < read.colours.size(); ++i) {
    const Rgb666 c6 = i < image.palette.size() ? image.palette[i] : Rgb666{};
    EXPECT_EQ(read.colours[i].Red, to_8_bits(c6.red)) << "colour " << i;
    EXPECT_EQ(read.colours[i].Green, to_8_bits(c6.green)) << "colour " << i;
    EXPECT_EQ(read.colours[i].Blue, to_8_bits(c6.blue)) << "colour " << i;
  }
}

const RoundTrip kRoundTrips[] = {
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
    RoundTrip{"FourRowsInterlaced", 0, 0, 320, 4, 4, true, Pattern::stripes},
    // Noise of 4 to 128 colours: minimum code sizes 2 to 7 (256 colours above is 8), codes
    // widened to 12 bits and the table filled, with and without interlace.
    RoundTrip{"Noise4", 0, 0, 320, 200, 4, false, Pattern::noise},
    RoundTrip{"Noise4Interlaced", 0, 0, 320, 200, 4, true, Pattern::noise},
    RoundTrip{"Noise8", 0, 0, 320, 200, 8, false, Pattern::noise},
    RoundTrip{"Noise8Interlaced", 0, 0, 320, 200, 8, true, Pattern::noise},
    RoundTrip{"Noise16", 0, 0, 320, 200, 16, false, Pattern::noise},
    RoundTrip{"Noise16Interlaced", 0, 0, 320, 200, 16, true, Pattern::noise},
    RoundTrip{"Noise32", 0, 0, 320, 200, 32, false, Pattern::noise},
    RoundTrip{"Noise32Interlaced", 0, 0, 320, 200, 32, true, Pattern::noise},
    RoundTrip{"Noise64", 0, 0, 320, 200, 64, false, Pattern::noise},
    RoundTrip{"Noise64Interlaced", 0, 0, 320, 200, 64, true, Pattern::noise},
    RoundTrip{"Noise128", 0, 0, 320, 200, 128, false, Pattern::noise},
    RoundTrip{"Noise128Interlaced", 0, 0, 320, 200, 128, true, Pattern::noise},
};

INSTANTIATE_TEST_SUITE_P(Gif87a, WriterRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, GiflibReadsEveryPictureOfTheGameAsTheLoaderShowsIt) {
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUORVEX_DATA_DIR)) {
    if (entry.path().extension() != ".zpk") continue;
    ++pictures;
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const GiflibRead read = giflib_decode(bytes);
    ASSERT_EQ(read.error, "") << name;

    virt::VirtualMachine vm;
    ByteSource source(bytes);
    ASSERT_EQ(run_program(vm.machine(), [&](Machine& m) { show_picture(m, source); }), 0)
        << name << ": " << vm.host().reports();
    GifImage expected = read.image;
    for (std::size_t i = 0; i < read.colours.size(); ++i) {
      expected.palette.push_back({static_cast<std::uint8_t>(read.colours[i].Red / 4),
                                  static_cast<std::uint8_t>(read.colours[i].Green / 4),
                                  static_cast<std::uint8_t>(read.colours[i].Blue / 4)});
    }
    SCOPED_TRACE(name);
    expect_screen_shows(vm->video(), expected);
  }
  EXPECT_GE(pictures, 6) << "the game's pictures in " << QUORVEX_DATA_DIR;
}

TEST(Writer, TheRoundTripsCoverEveryCodeSizeUpToAFullTable) {
  // For each minimum code size 2 to 8, interlaced and not: a file whose codes reach 12 bits
  // and whose table fills (a clear code with all 4,096 entries taken).
  std::set<std::pair<int, bool>> covered;
  for (const RoundTrip& c : kRoundTrips) {
    const CodeUse use = code_use(encode_gif87a(make_image(c)));
    if (use.widest == 12 && use.full_tables > 0) covered.insert({use.min_code_size, c.interlaced});
  }
  for (int m = 2; m <= 8; ++m) {
    for (const bool interlaced : {false, true}) {
      EXPECT_TRUE(covered.count({m, interlaced}))
          << "minimum code size " << m << (interlaced ? ", interlaced" : "");
    }
  }
}

TEST(Writer, ComponentsInTheFileAreRoundedAndGiveThe6BitValueBackWhenDividedBy4) {
  for (int v = 0; v < 64; ++v) {
    const auto file = to_8_bits(static_cast<std::uint8_t>(v));
    EXPECT_EQ(file, std::lround(v * 255.0 / 63.0)) << v;
    EXPECT_EQ(file / 4, v) << v;
  }
  EXPECT_EQ(to_8_bits(12), 49);  // not 48, as v * 4 + v / 16 would have it
  EXPECT_EQ(to_8_bits(63), 255);
  EXPECT_EQ(to_8_bits(0), 0);
}

TEST(Writer, NoiseSendsAClearCodeEachTimeTheTableFills) {
  // With 9-bit to 12-bit codes and 256 colours, noise adds one entry per pixel or so: the
  // 3,837 codes giflib uses run out many times in 64,000 pixels, and every clear code after the
  // first comes with the table full (code_use counts only those).
  const std::vector<std::uint8_t> bytes =
      encode_gif87a(make_image({"", 0, 0, 320, 200, 256, false, Pattern::noise}));
  const CodeUse use = code_use(bytes);
  EXPECT_EQ(use.min_code_size, 8);
  EXPECT_EQ(use.widest, 12);
  EXPECT_GE(use.full_tables, 10);
  EXPECT_EQ(use.early_clears, 0);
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
  image = make_image({"", 0, 0, 4, 4, 4, false, Pattern::noise});
  image.width = 0;
  image.pixels.clear();
  EXPECT_THROW(encode_gif87a(image), std::invalid_argument);
}

TEST(Writer, ACapturedScreenLoadsBackAsTheSameScreen) {
  virt::VirtualMachine drawn;
  drawn->screen().set_graphics_mode();
  drawn->screen().fill_box(10, 10, 200, 150, 40);
  drawn->screen().draw_line(0, 199, 319, 0, 200);
  drawn->text().locate(3, 4);
  drawn->text().print_line("Captured");
  const std::vector<std::uint8_t> palette = {63, 0, 0, 0, 63, 0};
  drawn->screen().write_palette(254, palette);

  const std::vector<std::uint8_t> bytes = encode_gif87a(capture_screen(drawn->video()));
  virt::VirtualMachine loaded;
  ByteSource source(bytes);
  ASSERT_EQ(run_program(loaded.machine(), [&](Machine& m) { show_picture(m, source); }), 0);
  EXPECT_EQ(raw_dump(loaded->video()), raw_dump(drawn->video()));
}

}  // namespace
}  // namespace quorvex
