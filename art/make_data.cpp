/*
 * Builds each data file in memory and writes it out before making the next. A single list pairs
 * every name with a function that makes its bytes, so listing the names and writing the files
 * share one order. Failures while making or writing a file end the run and come back as text.
 */
#include "art/make_data.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "art/farewell.h"
#include "art/levels.h"
#include "art/screens.h"
#include "devices/files/icon.h"
#include "devices/files/output_file.h"
#include "gif/gif_writer.h"

namespace quorvex::art {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes png_rgba(const Bytes& rgba, int size) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start");
  }
  Bytes out;
  // An error in a later libpng call jumps back here with a nonzero result. Both structs are
  // released before the throw, since no destructor owns them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not encode the icon");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    // A row is size * 4 bytes, so for 128 pixels row 2 starts at byte 1,024; rgba must hold size
    // rows of that length.
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * size * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct DataFile {
  std::string name;
  std::function<Bytes()> make;
};

std::vector<DataFile> data_files() {
  // The painter is captured by value because the returned function outlives this call; painting
  // and encoding wait until make is called.
  const auto gif = [](GifImage (*paint)()) { return [paint] { return encode_gif87a(paint()); }; };
  std::vector<DataFile> files = {
      {"loading.zpk", gif(loading_picture)},
      {"Morvanti.zpk", gif(logo_picture)},
      {"quorvex.zpk", gif(title_picture)},
      {"help.zpk", gif(help_picture)},
      {"credits.zpk", gif(credits_picture)},
      {"ordering.zpk", gif(closing_picture)},
      {"Quorvex.bsv", farewell_screen_image},
      {icon_file_name, [] { return png_rgba(icon_rgba(icon_file_size), icon_file_size); }},
  };
  const auto levels = level_records();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Level numbers start at 1, so index 0 asks for level 1. The index is copied, as the loop
    // variable is gone by the time the picture is made.
    files.push_back({levels[i].picture_name, [i] { return encode_gif87a(level_picture(i + 1)); }});
  }
  files.push_back({"quorvex.lev", [] {
                     const std::string text = level_table_text();
                     return Bytes(text.begin(), text.end());
                   }});
  return files;
}

}  // namespace

std::vector<std::string> data_file_names() {
  std::vector<std::string> names;
  // Only the names are read here, so no picture is painted or encoded.
  for (const DataFile& f : data_files()) names.push_back(f.name);
  return names;
}

std::string make_data(const std::filesystem::path& dir) {
  for (const DataFile& f : data_files()) {
    Bytes bytes;
    try {
      bytes = f.make();
    } catch (const std::exception& e) {
      // The exception becomes the file's name and the reason, and the files after it in the list
      // are not attempted.
      return f.name + ": " + e.what();
    }
    // A run that fails half-way leaves the files before it whole, each old or new.
    const std::string error = write_output_file(dir / f.name, bytes);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace quorvex::art
