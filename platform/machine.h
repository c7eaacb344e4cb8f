#pragma once
// The machine: every platform service the game uses, on one object. The game's thread calls
// these one at a time; the host shows the video memory and fills the keyboard queue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/video_memory.h"

namespace quorvex {

// A rectangle of pixels held off the screen, in storage its owner provides: width and height
// as 16-bit little-endian words, then width x height colour indices, rows from the top. A
// block needs 4 + w x h bytes; the storage's size is its capacity.
class PixelBlock {
 public:
  explicit PixelBlock(std::span<std::uint8_t> storage) : bytes_(storage) {}
  std::size_t capacity() const { return bytes_.size(); }
  int width() const { return bytes_.size() < 4 ? 0 : bytes_[0] | (bytes_[1] << 8); }
  int height() const { return bytes_.size() < 4 ? 0 : bytes_[2] | (bytes_[3] << 8); }
  void set_size(int w, int h);
  std::uint8_t* pixels() { return bytes_.data() + 4; }
  const std::uint8_t* pixels() const { return bytes_.data() + 4; }

 private:
  std::span<std::uint8_t> bytes_;
};

// Where text goes: the grid of character cells, the cursor and the colour.
struct TextState {
  int width = 80;      // 80 on the text screen, 40 on the graphics screen
  int row = 1;         // 1 to 25
  int column = 1;      // 1 to width + 1; width + 1 means the row is full
  int colour = 15;     // graphics mode: the colour index of the strokes
  int foreground = 7;  // text mode: 0 to 31, 16 and up blinking
  int background = 0;  // text mode: 0 to 15, only 0 to 7 show
  // The attribute byte of text-mode cells written now.
  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>(((background % 8) << 4) | (foreground % 16) |
                                     (foreground >= 16 ? 128 : 0));
  }
};

class Machine {
 public:
  explicit Machine(Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Video surface and drawing. Coordinates and colours are game numbers, rounded to
  // the nearest integer (ties to even) with to_int16.
  void set_graphics_mode();
  void set_text_mode();
  void clear_screen();
  // Components taken three at a time as red, green, blue of entries first, first + 1, ...,
  // wrapping after 255; only their low 6 bits count.
  void write_palette(int first, std::span<const std::uint8_t> values);
  // Offset taken modulo 65,536, the value's low 8 bits stored.
  void write_video_byte(std::int32_t offset, int value);
  // The colour index at (x, y), or -1 off the screen.
  int read_pixel(float x, float y);
  // Colour -1 is the current text colour; any other value counts modulo 256.
  void draw_line(float x1, float y1, float x2, float y2, float colour);
  void fill_box(float x1, float y1, float x2, float y2, float colour);
  void get_block(float x1, float y1, float x2, float y2, PixelBlock block);
  void put_block(float x, float y, const PixelBlock& block);
  // Copies a saved stretch of display memory into the text screen.
  void load_screen_image(std::string_view file_name);

  // ---- Text cells on both screens.
  void locate(int row, int column);
  void set_text_colour(int foreground);
  void set_text_colour(int foreground, int background);
  void print_line(std::string_view s);
  // Writes s at the cursor like print_line but without the new row at the end (prompts).
  void print_text(std::string_view s);

  // ---- Keyboard, clock and random numbers.
  KeyString read_key();
  // Returns at the next key press after the call; queued keys do not count, and the key
  // that ends the wait stays queued. Shift, Ctrl and Alt alone end it too.
  void wait_for_key();
  // Seconds since midnight at the latest clock tick.
  float clock_seconds();
  void seed_random(double x) { random_.seed(x); }
  float next_random() { return random_.next(); }
  // Between two passes of a busy wait.
  void idle();
  // After every block move of a melt, where the host paces it.
  void after_melt_step();
  // Reads a line typed on the keyboard, echoed at the cursor, ended by Enter: Backspace
  // removes the last character, other extended keys are ignored. Moves to the next row.
  std::string read_typed_line();

  // ---- Files, from the machine's directory.
  InputFile open_for_reading(std::string_view name) const {
    return quorvex::open_for_reading(directory_, name);
  }
  void set_directory(std::filesystem::path dir) { directory_ = std::move(dir); }
  const std::filesystem::path& directory() const { return directory_; }

  // ---- The end of the program. Every call above that may wait (clock_seconds, idle,
  // wait_for_key, after_melt_step) ends it by throwing ProgramEnd once the host says it is
  // over: the window closed, the virtual run reached its last tick.
  bool program_over() const { return host_.end_status().has_value(); }
  // The report of a fatal error on the screen that is showing and on the host's console, then
  // on an interactive host the wait for a key. The detail, when there is one, is a second
  // line for the console alone. Asks for no memory.
  void report_fatal_error(std::string_view message, std::string_view detail = {});
  // Ends the program with status 1 after a message printed as a line at the cursor and told
  // to the host's console (a picture the loader refuses), the detail too; see hold_message.
  [[noreturn]] void end_with_message(std::string_view message, std::string_view detail = {});
  // After the program has unwound: when it ended with such a message, an interactive host
  // keeps showing it until a key is pressed (a PC's screen kept it when the program had gone).
  void hold_message();

  // ---- State, for the host, the tools and the tests.
  DisplayMode mode() const { return video_.mode(); }
  VideoMemory& video() { return video_; }
  const VideoMemory& video() const { return video_; }
  const TextState& text_state() const { return text_; }
  KeyboardQueue& keyboard() { return keyboard_; }
  RandomGenerator& random() { return random_; }

 private:
  void require_graphics() const;
  void write_cell(int row, int column, std::uint8_t code);
  void new_row();
  void scroll_up();
  void put_char(std::uint8_t code);
  void sync_cursor() { video_.set_text_cursor(text_.row, text_.column); }
  void end_if_over() const;

  Host& host_;
  VideoMemory video_;
  KeyboardQueue keyboard_;
  RandomGenerator random_;
  TextState text_;
  std::filesystem::path directory_ = ".";
  bool fatal_reported_ = false;
  bool message_held_ = false;  // the program ended with a message on the screen
};

// upper_case: a to z become A to Z in every byte, the scan-code byte of an extended key too.
KeyString upper_case(std::string_view s);

}  // namespace quorvex
