#include "gif/gif_writer.h"

#include <fstream>
#include <stdexcept>

#include "gif/giflib_file.h"

namespace quorvex {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

bool is_word(int v) { return v >= 0 && v <= 0xFFFF; }

}  // namespace

std::vector<std::uint8_t> encode_gif87a(const GifImage& image) {
  check(is_word(image.left) && is_word(image.top) && is_word(image.screen_width) &&
            is_word(image.screen_height),
        "GIF position or screen size outside 0 to 65535");
  // giflib ends an image's data with its last row: an image of no rows would have none.
  check(image.width >= 1 && image.width <= 0xFFFF && image.height >= 1 && image.height <= 0xFFFF,
        "GIF image size outside 1 to 65535");
  check(image.pixels.size() ==
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
        "GIF pixel count is not width x height");
  check(image.palette.size() <= 256, "GIF palette of more than 256 colours");

  // A table of 2^bits >= the palette's size, 2 at least; no table means pixels of all 256
  // values. giflib writes no file without a colour table, so that one is written with a
  // table of 256 and the table cut out after: its LZW data are the same.
  int bits = 1;
  while ((std::size_t{1} << bits) < image.palette.size()) ++bits;
  if (image.palette.empty()) bits = 8;
  const int table_size = 1 << bits;
  for (std::uint8_t p : image.pixels) check(p < table_size, "GIF pixel beyond the colour table");

  GiflibFile file(false);
  const ColourTable table(image.palette, bits);
  // The colour resolution is given as the table's; the loader does not use it.
  file.screen(image.screen_width, image.screen_height, bits, image.background, &table);
  file.image(image.left, image.top, image.width, image.height, image.interlaced, nullptr);
  // giflib takes the rows in the order the file stores them: the four interlace passes, or
  // top to bottom.
  const auto put_row = [&](int y) {
    file.row(image.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.width, image.width);
  };
  if (image.interlaced) {
    constexpr int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = starts[pass]; y < image.height; y += steps[pass]) put_row(y);
    }
  } else {
    for (int y = 0; y < image.height; ++y) put_row(y);
  }
  std::vector<std::uint8_t> out = file.finish();
  if (image.palette.empty()) {
    constexpr std::size_t kFlags = 10, kTable = 13;
    out[kFlags] &= 0x7F;
    out.erase(out.begin() + kTable, out.begin() + kTable + 3 * 256);
  }
  return out;
}

std::string write_gif87a(const std::filesystem::path& path, const GifImage& image) {
  const std::vector<std::uint8_t> bytes = encode_gif87a(image);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return "cannot create " + path.string();
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return "cannot write " + path.string();
  return {};
}

GifImage capture_screen(const VideoMemory& video) {
  GifImage image;
  image.width = VideoMemory::width;
  image.height = VideoMemory::height;
  image.pixels.assign(video.graphics(), video.graphics() + VideoMemory::visible_size);
  image.palette.resize(VideoMemory::palette_entries);
  for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = video.palette(i);
  return image;
}

}  // namespace quorvex
