/*
 * Encodes an RGB picture as a PNG in memory: libpng hands its output to a callback that appends it
 * to the returned vector. The error jump has to be set before the calls that may fail, and the
 * header has to precede the rows.
 */
#include "devices/files/png_image.h"

#include <png.h>

#include <new>

namespace quorvex {

std::vector<std::uint8_t> encode_png(const RgbImage& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    throw std::bad_alloc();
  }
  // libpng reports its errors by a jump back here; memory that cannot be had is one of them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::bad_alloc();
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto& bytes = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        // A C++ exception must not unwind through libpng's C frames, so it is turned into a libpng
        // error here.
        try {
          bytes.insert(bytes.end(), data, data + length);
        } catch (const std::bad_alloc&) {
          png_error(p, "out of memory");
        }
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // Rows are packed: at width 320, row 2 starts at byte 1920. The caller must supply width *
    // height * 3 bytes, as nothing here checks the size.
    png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace quorvex
