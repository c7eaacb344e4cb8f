#include "pictures/picture_loader.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/lzw_decoder.h"
#include "platform/fatal_error.h"
#include "platform/waits.h"

namespace quorvex {

namespace {

// A file the loader cannot show: the message goes on the screen that is showing, wherever
// the text cursor stands, and to the host's console; then the program ends.
[[noreturn]] void refuse(Machine& machine, std::string_view message) {
  machine.report().end_with_message(message);
}

// read_file_byte and the file's 16-bit numbers, least significant byte first.
int read_word(ByteSource& file) {
  const int low = file.read_file_byte();
  return low | (file.read_file_byte() << 8);
}

}  // namespace

PictureHeader show_picture(Machine& machine, ByteSource& file) {
  static constexpr std::string_view signature = "GIF87a";
  bool signature_ok = true;
  for (char expected : signature) {
    signature_ok = (file.read_file_byte() == static_cast<std::uint8_t>(expected)) && signature_ok;
  }
  if (!signature_ok) refuse(machine, "Not a GIF87a file.");

  // The logical screen's size is read and not used: the image places itself.
  (void)read_word(file);
  (void)read_word(file);
  PictureHeader header;
  header.packed = file.read_file_byte();
  header.background = file.read_file_byte();
  if (file.read_file_byte() != 0) refuse(machine, "Bad screen descriptor.");

  std::vector<std::uint8_t> colour_table;
  if (header.has_global_table()) {
    colour_table.resize(static_cast<std::size_t>(3 * header.table_entries()));
    file.read_padded(colour_table);
  }

  for (;;) {
    const int introducer = file.read_file_byte();
    if (introducer == ',') break;
    // A trailer before any image, and the end of the file (read as 0), land here too.
    if (introducer != '!') refuse(machine, "Unknown extension type.");
    (void)file.read_file_byte();  // the function code: every extension is skipped alike
    std::array<std::uint8_t, 255> dropped{};
    for (int length = file.read_file_byte(); length != 0; length = file.read_file_byte()) {
      file.read_padded({dropped.data(), static_cast<std::size_t>(length)});
    }
  }

  const int image_left = read_word(file);
  const int image_top = read_word(file);
  const int image_width = read_word(file);
  const int image_height = read_word(file);
  const int image_packed = file.read_file_byte();
  if ((image_packed & 0x80) != 0) refuse(machine, "Can't handle local colormaps.");
  const bool interlaced = (image_packed & 0x40) != 0;
  const int min_code_size = file.read_file_byte();

  // Every refusal lies above: from here on the display belongs to this picture.
  machine.screen().set_graphics_mode();
  if (header.has_global_table()) {
    // The file's components are 8-bit; the colour registers take 6.
    for (auto& component : colour_table) component = static_cast<std::uint8_t>(component / 4);
    machine.screen().write_palette(0, colour_table);
  }
  machine.screen().fill_box(0, 0, 319, 199, static_cast<float>(header.background));
  decode_picture_data(machine, file, image_left, image_top, image_width, image_height, interlaced,
                      min_code_size);
  return header;
}

std::string picture_file_name(std::string name) {
  if (name.find('.') == std::string::npos) name += ".gif";
  return name;
}

PictureHeader load_picture(Machine& machine, std::string name) {
  if (name.empty()) {
    machine.text().print_text("GIF file? ");
    name = read_typed_line(machine);
    if (name.empty()) end_program(1);
  }
  // Opening never creates the file: a missing one ends the program with "File not found".
  ByteSource file(machine.files().open_for_reading(picture_file_name(std::move(name))));
  return show_picture(machine, file);
}

}  // namespace quorvex
