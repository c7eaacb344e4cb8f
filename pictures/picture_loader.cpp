#include "pictures/picture_loader.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/lzw_decoder.h"
#include "platform/fatal_error.h"
#include "platform/waits.h"

namespace quorvex {

namespace {

// A file the loader cannot show: the message goes on the screen that is showing, wherever
// the text cursor stands, and to the host's console with the file and why; then the program
// ends.
[[noreturn]] void refuse(Machine& machine, const ByteSource& file, std::string_view message,
                         const std::string& why) {
  machine.report().end_with_message(
      message, file.where().empty() ? std::string() : file.where() + ": " + why);
}

// Why the first six bytes are not "GIF87a", as the author can mend it.
std::string signature_problem(const std::array<std::uint8_t, 6>& head, std::size_t missing) {
  const std::size_t size = head.size() - missing;
  if (size == 0) return "the file is empty";
  const std::string text(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(size));
  if (text == "GIF89a") {
    return "it is a GIF89a file, and the game reads GIF87a only: save the picture as GIF87a";
  }
  if (size < head.size()) {
    return "the file is only " + std::to_string(size) + " bytes long, too short for a GIF header";
  }
  if (text.starts_with("GIF")) return "its header says GIF version " + text.substr(3) + ", not 87a";
  return "it is not a GIF file: it does not begin with GIF87a";
}

// Where an introducer that is neither "!" nor "," stands.
std::string introducer_problem(const ByteSource& file, int introducer) {
  if (file.padding() > 0) {
    return "the file ends after " + std::to_string(file.position() - file.padding()) +
           " bytes, before its image: it is cut short";
  }
  if (introducer == ';') return "it ends (the trailer \";\") before any image";
  return "byte " + std::to_string(file.position() - 1) + " is " + std::to_string(introducer) +
         ", where a block (\"!\" or \",\") begins";
}

// read_file_byte and the file's 16-bit numbers, least significant byte first.
int read_word(ByteSource& file) {
  const int low = file.read_file_byte();
  return low | (file.read_file_byte() << 8);
}

}  // namespace

PictureHeader show_picture(Machine& machine, ByteSource& file) {
  static constexpr std::string_view signature = "GIF87a";
  std::array<std::uint8_t, signature.size()> head{};
  bool signature_ok = true;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    head[i] = file.read_file_byte();
    signature_ok = head[i] == static_cast<std::uint8_t>(signature[i]) && signature_ok;
  }
  if (!signature_ok) {
    refuse(machine, file, "Not a GIF87a file.", signature_problem(head, file.padding()));
  }

  // The logical screen's size is read and not used: the image places itself.
  (void)read_word(file);
  (void)read_word(file);
  PictureHeader header;
  header.packed = file.read_file_byte();
  header.background = file.read_file_byte();
  if (const int aspect = file.read_file_byte(); aspect != 0) {
    refuse(machine, file, "Bad screen descriptor.",
           "its aspect byte is " + std::to_string(aspect) + ", and the game takes only 0");
  }

  std::vector<std::uint8_t> colour_table;
  if (header.has_global_table()) {
    colour_table.resize(static_cast<std::size_t>(3 * header.table_entries()));
    file.read_padded(colour_table);
  }

  for (;;) {
    const int introducer = file.read_file_byte();
    if (introducer == ',') break;
    // A trailer before any image, and the end of the file (read as 0), land here too.
    if (introducer != '!') {
      refuse(machine, file, "Unknown extension type.", introducer_problem(file, introducer));
    }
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
  if ((image_packed & 0x80) != 0) {
    refuse(machine, file, "Can't handle local colormaps.",
           "its image has a colour table of its own, and the game takes only the global one");
  }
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
