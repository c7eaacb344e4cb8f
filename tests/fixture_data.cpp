/*
 * Builds a data directory on disk from a set of options. write_fixture_data drives the rest: it
 * skips the names in leave_out, sends solid-colour pictures through write_picture to the GIF
 * writer, and writes the level table and screen image as raw bytes. A failed write throws
 * std::runtime_error, so a test doesn't go on with a partial directory.
 */
#include "fixture_data.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "gif/gif_writer.h"
#include "platform/numbers.h"

namespace quorvex::testing {

namespace {

std::vector<Rgb666> fixture_palette() {
  std::vector<Rgb666> palette(256);
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = fixture_colour(i);
  return palette;
}

void write_picture(const std::filesystem::path& path, std::uint8_t fill, std::uint8_t corner) {
  std::vector<std::uint8_t> pixels(320 * 200, fill);
  pixels[0] = corner;
  write_fixture_picture(path, pixels);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Cells are pairs of character then attribute, 80 x 25 of them making 4000 bytes, so the text goes
// to even offsets and its attribute to the odd ones after.
std::string screen_image(std::size_t length) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += std::string{' ', '\x17'};
  const std::string line = screen_image_line;
  for (std::size_t i = 0; i < line.size(); ++i) {
    cells[i * 2] = line[i];
    cells[i * 2 + 1] = '\x1E';
  }
  // A shorter length cuts the cells and a longer one pads them with zero bytes, so the body
  // matches the header's length word: 4000 is 0x0FA0, stored as A0 0F.
  cells.resize(length);
  // Type byte, segment 0xB800, offset 0, length: all words little-endian.
  std::string header = {'\xFD',
                        '\x00',
                        '\xB8',
                        '\x00',
                        '\x00',
                        static_cast<char>(length & 0xFF),
                        static_cast<char>(length >> 8)};
  return header + cells;
}

}  // namespace

void write_fixture_picture(const std::filesystem::path& path,
                           const std::vector<std::uint8_t>& pixels) {
  GifImage image;
  image.width = 320;
  image.height = 200;
  image.pixels = pixels;
  image.palette = fixture_palette();
  const std::string error = write_gif87a(path, image);
  if (!error.empty()) throw std::runtime_error(error);
}

// Red holds the index's low six bits and green its high six, so no two indices share a colour: 200
// gives 8, 50, 55. Index 0 needs its own case because the formula would give it blue 63.
Rgb666 fixture_colour(int index) {
  if (index == 0) return {0, 0, 0};
  return {static_cast<std::uint8_t>(index & 63), static_cast<std::uint8_t>((index >> 2) & 63),
          static_cast<std::uint8_t>((255 - index) & 63)};
}

// A level_count given in the options is written as it stands, so it may disagree with the rows
// that follow.
std::string fixture_level_table(const FixtureOptions& options) {
  std::string text =
      (options.level_count.empty() ? std::to_string(options.levels.size()) : options.level_count) +
      "\r\n";
  for (const FixtureLevel& l : options.levels) {
    text += l.picture_name + "," + number_text(l.start_x1) + "," + number_text(l.start_y1) + "," +
            number_text(l.start_x2) + "," + number_text(l.start_y2) + "\r\n";
    text += number_text(l.heading1) + "," + number_text(l.heading2) + "," + number_text(l.colour1) +
            "," + number_text(l.colour2) + ",\"" + l.title + "\"\r\n";
  }
  return text;
}

void write_fixture_data(const std::filesystem::path& dir, const FixtureOptions& options) {
  auto wanted = [&](const std::string& name) {
    return std::find(options.leave_out.begin(), options.leave_out.end(), name) ==
           options.leave_out.end();
  };
  for (const FixturePicture& p : fixture_pictures) {
    if (wanted(p.name)) write_picture(dir / p.name, p.colour, p.colour);
  }
  // This is the one level picture made here; a level naming another needs it written separately,
  // for instance with write_fixture_picture.
  if (wanted("field.zpk")) write_picture(dir / "field.zpk", 0, field_colour);
  if (wanted("quorvex.lev")) write_file(dir / "quorvex.lev", fixture_level_table(options));
  if (options.screen_image && wanted("Quorvex.bsv")) {
    write_file(dir / "Quorvex.bsv", screen_image(options.screen_image_bytes));
  }
}

}  // namespace quorvex::testing
