#pragma once
// Text in character cells on both screens: the grid (40 columns on the graphics screen, 80 on
// the text screen, 25 rows), the cursor, the colour, and the scroll of rows 1 to 24. Cells are
// opaque: a character covers its whole 8 x 8 cell, strokes in the text colour and the rest 0.

#include <cstdint>
#include <string_view>

#include "platform/video_memory.h"

namespace quorvex {

class Host;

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

class TextCells {
 public:
  // Writes into video; character 7 rings the host's bell.
  TextCells(VideoMemory& video, Host& host) : video_(video), host_(host) {}
  TextCells(const TextCells&) = delete;
  TextCells& operator=(const TextCells&) = delete;

  // A position off the grid ends the program with "Illegal function call".
  void locate(int row, int column);
  // On the graphics screen a colour index 0 to 255; on the text screen 0 to 31, and the
  // two-argument form (text screen only) a background of 0 to 15.
  void set_text_colour(int foreground);
  void set_text_colour(int foreground, int background);
  // Writes s at the cursor, then moves to the start of the next row.
  void print_line(std::string_view s);
  // Writes s at the cursor like print_line but without the new row at the end (prompts).
  void print_text(std::string_view s);
  // Steps the cursor back one cell (from column 1 to the end of the row above) and blanks
  // that cell: a typed character taken back.
  void erase_back();

  const TextState& state() const { return text_; }
  // For a copy of a machine's screen: the grid, cursor and colours as another's stand.
  void take_state(const TextState& state) { text_ = state; }

  // For the screen's mode switches and clears: a fresh grid of `width` columns, or the
  // cursor back at row 1, column 1.
  void reset(int width);
  void home();

 private:
  void write_cell(int row, int column, std::uint8_t code);
  void new_row();
  void scroll_up();
  void put_char(std::uint8_t code);
  void sync_cursor() { video_.set_text_cursor(text_.row, text_.column); }
  bool graphics() const { return video_.mode() == DisplayMode::graphics; }

  VideoMemory& video_;
  Host& host_;
  TextState text_;
};

}  // namespace quorvex
