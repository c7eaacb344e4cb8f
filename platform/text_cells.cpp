// Text in character cells: the 40-column grid of the graphics screen and the 80-column text
// screen, the cursor, the colour, and the scroll of rows 1 to 24.

#include <cstring>

#include "platform/fatal_error.h"
#include "platform/font_8x8.h"
#include "platform/host.h"
#include "platform/text_cells.h"

namespace quorvex {

namespace {

constexpr int kRows = 25;
constexpr int kScrollRows = 24;  // row 25 never scrolls
constexpr int kTextColumns = 80;

// The codes that put_char acts on instead of drawing; the rest, even below 32, are glyphs. This
// set must match the cases there, since print_text sends a string without them straight to
// write_cell.
bool is_control(std::uint8_t c) {
  return c == 7 || c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || (c >= 28 && c <= 31);
}

}  // namespace

// Column width + 1, the full-row state that printing can leave behind, is refused here; row 25 is
// allowed although new_row never steps down to it.
void TextCells::locate(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > text_.width) {
    fatal_error("Illegal function call");
  }
  text_.row = row;
  text_.column = column;
  sync_cursor();
}

void TextCells::set_text_colour(int foreground) {
  if (video_.mode() == DisplayMode::graphics) {
    if (foreground < 0 || foreground > 255) fatal_error("Illegal function call");
    text_.colour = foreground;
  } else {
    if (foreground < 0 || foreground > 31) fatal_error("Illegal function call");
    text_.foreground = foreground;
  }
}

void TextCells::set_text_colour(int foreground, int background) {
  // The graphics screen has no background colour for text: its cells are always opaque 0.
  if (video_.mode() == DisplayMode::graphics) fatal_error("Illegal function call");
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    fatal_error("Illegal function call");
  }
  text_.foreground = foreground;
  text_.background = background;
}

// Neither moves the cursor nor checks the position: a column of width + 1 would land in the next
// row, so callers wrap or step back first. They also call touch.
void TextCells::write_cell(int row, int column, std::uint8_t code) {
  if (video_.mode() == DisplayMode::graphics) {
    const std::uint8_t ink = static_cast<std::uint8_t>(text_.colour);
    const std::size_t x0 = static_cast<std::size_t>(column - 1) * 8;
    const std::size_t y0 = static_cast<std::size_t>(row - 1) * 8;
    BulkPixels bulk(video_, row * 8 - 8, 8);
    for (std::size_t r = 0; r < 8; ++r) {
      const std::uint8_t bits = font_8x8[code][r];
      std::uint8_t line[8];
      // Bit 7 of the font byte is the leftmost pixel: bits 0xC0 give two pixels of ink, then six
      // of 0.
      for (int b = 0; b < 8; ++b) line[b] = (bits & (0x80 >> b)) ? ink : 0;
      bulk.copy((y0 + r) * VideoMemory::width + x0, line, 8);
    }
  } else {
    // Two bytes a cell, character then attribute: row 2, column 3 is at (80 + 2) * 2 = 164.
    const std::size_t at = (static_cast<std::size_t>(row - 1) * kTextColumns + (column - 1)) * 2;
    video_.set_text_byte(at, code);
    video_.set_text_byte(at + 1, text_.attribute());
  }
}

void TextCells::scroll_up() {
  if (video_.mode() == DisplayMode::graphics) {
    // The picture itself moves: pixel rows 8 to 191 go up to 0 to 183, the cells of text
    // row 24 become 0, and text row 25 (pixel rows 192 to 199) stays.
    constexpr std::size_t row_bytes = VideoMemory::width;
    BulkPixels bulk(video_, 0, 192);
    // Source and target overlap, but copy_row runs forward and each piece lands 2,560 bytes below
    // where it was read, so no byte is overwritten before it is copied.
    bulk.copy(0, video_.graphics() + 8 * row_bytes, 184 * row_bytes);
    bulk.fill(184 * row_bytes, 0, 8 * row_bytes);
  } else {
    constexpr std::size_t row_bytes = kTextColumns * 2;
    // Ascending order matters for the same reason: each byte is read before the row below replaces
    // it.
    for (std::size_t i = row_bytes; i < kScrollRows * row_bytes; ++i) {
      video_.set_text_byte(i - row_bytes, video_.text_byte(i));
    }
    for (std::size_t i = (kScrollRows - 1) * row_bytes; i < kScrollRows * row_bytes; i += 2) {
      video_.set_text_byte(i, ' ');
      video_.set_text_byte(i + 1, text_.attribute());
    }
  }
}

// From row 24 or 25 the rows above 25 scroll and the cursor ends in row 24, so text placed in row
// 25 by locate stays put.
void TextCells::new_row() {
  text_.column = 1;
  if (text_.row >= kScrollRows) {
    scroll_up();
    text_.row = kScrollRows;
  } else {
    ++text_.row;
  }
}

// Moves only text_; print_text passes the cursor on to video_ and calls touch once the whole
// string is done.
void TextCells::put_char(std::uint8_t code) {
  switch (code) {
    case 7:
      host_.bell();
      return;
    // At least one space is written, even at a tab stop: column 8 goes to 9, and column 9 goes to
    // 17.
    case 9:
      // Spaces up to and including the next column that is a multiple of 8.
      do put_char(' ');
      while ((text_.column - 1) % 8 != 0);
      return;
    // Each code is a full new row, so the pair 13, 10 moves down two.
    case 10:
    case 13:
      new_row();
      return;
    case 11:
      text_.row = 1;
      text_.column = 1;
      return;
    // Row 25 is left as it is, as in a scroll; the graphics fill covers 192 pixel rows.
    case 12:
      if (video_.mode() == DisplayMode::graphics) {
        video_.fill_pixels(0, 0, 192 * VideoMemory::width);
      } else {
        for (std::size_t i = 0; i < kScrollRows * kTextColumns * 2; i += 2) {
          video_.set_text_byte(i, ' ');
          video_.set_text_byte(i + 1, text_.attribute());
        }
      }
      text_.row = 1;
      text_.column = 1;
      return;
    // The cursor keys' codes move the cursor one cell and stop at the edges of the grid.
    case 28:
      if (text_.column < text_.width) ++text_.column;
      return;
    case 29:
      if (text_.column > 1) --text_.column;
      return;
    case 30:
      if (text_.row > 1) --text_.row;
      return;
    case 31:
      if (text_.row < kRows) ++text_.row;
      return;
    default:
      // The wrap waits for the next character, so filling row 24 to its last column doesn't scroll
      // yet.
      if (text_.column > text_.width) new_row();
      write_cell(text_.row, text_.column, code);
      ++text_.column;
  }
}

void TextCells::print_text(std::string_view s) {
  // A string that fits and holds no control codes needs neither wrap nor scroll, so it is written
  // directly. With 40 columns, 40 characters from column 1 fit and leave the column at 41; one
  // more from there takes the put_char path and wraps.
  bool plain = text_.column - 1 + static_cast<int>(s.size()) <= text_.width;
  for (char ch : s) plain = plain && !is_control(static_cast<std::uint8_t>(ch));
  if (plain) {
    for (char ch : s) write_cell(text_.row, text_.column++, static_cast<std::uint8_t>(ch));
  } else {
    for (char ch : s) put_char(static_cast<std::uint8_t>(ch));
  }
  sync_cursor();
  video_.touch();
}

void TextCells::print_line(std::string_view s) {
  print_text(s);
  // A row just filled has not wrapped yet, so this is its only step down and no blank row follows.
  new_row();
  sync_cursor();
  video_.touch();
}

// At row 1, column 1 the cursor stays and that cell is blanked. As write_cell doesn't advance, the
// next character lands on the blank.
void TextCells::erase_back() {
  if (text_.column > 1) {
    --text_.column;
  } else if (text_.row > 1) {
    --text_.row;
    text_.column = text_.width;
  }
  write_cell(text_.row, text_.column, ' ');
  sync_cursor();
  video_.touch();
}

// Also puts the colours back to their defaults, unlike home, which keeps them.
void TextCells::reset(int width) {
  text_ = TextState{};
  text_.width = width;
  sync_cursor();
}

void TextCells::home() {
  text_.row = 1;
  text_.column = 1;
  sync_cursor();
}

}  // namespace quorvex
