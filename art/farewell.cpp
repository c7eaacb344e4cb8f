/*
 * Composes an 80x25 colour text screen in memory and returns it as the bytes of a file, a 7-byte
 * header and then the cells. The cells start as grey blanks; the frame, banner, worms and lines of
 * text are put over them, and a later put replaces both the character and the colours of a cell.
 * The large word is first drawn from the 8x8 font into a pixel grid, then packed two pixel rows to
 * a text row.
 */
#include "art/farewell.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/font_8x8.h"

namespace quorvex::art {

namespace {

constexpr int columns = 80, rows = 25;

// Text colours: foreground + 16 x background.
enum : std::uint8_t {
  blue = 1,
  cyan = 3,
  red = 4,
  magenta = 5,
  brown = 6,
  grey = 7,
  dark_grey = 8,
  light_blue = 9,
  light_green = 10,
  light_cyan = 11,
  light_red = 12,
  pink = 13,
  yellow = 14,
  white = 15
};

// Character and attribute bytes alternate, row by row, as in text-mode video memory, so the array
// can go into the file as it stands.
class TextScreen {
 public:
  TextScreen() {
    for (int i = 0; i < columns * rows; ++i) {
      cells_[2 * i] = ' ';
      cells_[2 * i + 1] = grey;
    }
  }
  // Row and column from 1, as the text screen counts them.
  void put(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    // Cells off the screen are dropped, so a string that is too long is cut at the right edge and
    // does not run on into the next row.
    if (row < 1 || row > rows || column < 1 || column > columns) return;
    // Row 2, column 1 is cell 80, bytes 160 and 161.
    const int i = (row - 1) * columns + (column - 1);
    cells_[2 * i] = code;
    cells_[2 * i + 1] = attribute;
  }
  void write(int row, int column, std::string_view s, std::uint8_t attribute) {
    for (std::size_t i = 0; i < s.size(); ++i)
      put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(s[i]), attribute);
  }
  // An odd space left over goes to the right: 19 characters start at column 31, with 30 blanks
  // before them and 31 after.
  void centre(int row, std::string_view s, std::uint8_t attribute) {
    write(row, (columns - static_cast<int>(s.size())) / 2 + 1, s, attribute);
  }
  const std::uint8_t* data() const { return cells_; }

 private:
  std::uint8_t cells_[columns * rows * 2];
};

// The 8x8 glyphs of s in half-block characters, two pixel rows a text row, so the word stands
// four rows tall, each text row in its own colour, over a blue shadow one pixel down and to
// the right. Background colours can only be 0 to 7, which is why the shadow is blue.
void banner(TextScreen& screen, int row, std::string_view s, const std::uint8_t (&colours)[4]) {
  // The extra column and a ninth row hold the shadow; the tenth row stays empty and makes the
  // height even, for five whole text rows.
  const int width = 8 * static_cast<int>(s.size()) + 1, height = 10;
  enum Ink : std::uint8_t { none, drop, letter };
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(width * height), none);
  const auto at = [&](int x, int y) -> std::uint8_t& {
    return ink[static_cast<std::size_t>(y * width + x)];
  };
  // The shadow is laid in the first pass and the letters in the second, so a letter wins wherever
  // the two overlap.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto& glyph = font_8x8[static_cast<unsigned char>(s[i])];
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (glyph[y] & (0x80 >> x)) {
            at(8 * static_cast<int>(i) + x + (pass == 0 ? 1 : 0), y + (pass == 0 ? 1 : 0)) =
                pass == 0 ? drop : letter;
          }
    }
  }
  // Seven letters are 57 columns wide and start at column 12.
  const int column = (columns - width) / 2 + 1;
  for (int r = 0; r < height / 2; ++r) {
    // The fifth text row holds shadow only, so four colours are enough; the limit keeps its index
    // inside the array.
    const std::uint8_t colour = colours[std::min(r, 3)];
    for (int x = 0; x < width; ++x) {
      const std::uint8_t top = at(x, 2 * r), bottom = at(x, 2 * r + 1);
      const auto fg = [&](std::uint8_t i) { return i == letter ? colour : std::uint8_t(blue); };
      std::uint8_t code = ' ', attribute = grey;
      // Code 219 fills the cell, 223 its upper half and 220 its lower half. With one half empty,
      // the foreground draws the other and the background stays black.
      if (top == bottom && top != none) {
        code = 219, attribute = fg(top);
      } else if (top != none && bottom == none) {
        code = 223, attribute = fg(top);
      } else if (top == none && bottom != none) {
        code = 220, attribute = fg(bottom);
      } else if (top == letter) {  // over the shadow
        // Both halves are inked and differ, so one is letter and the other shadow: the foreground
        // draws the letter half and the background the shadow. Yellow over blue is 14 + 16 = 30.
        code = 223, attribute = static_cast<std::uint8_t>(colour + 16 * blue);
      } else if (bottom == letter) {
        code = 220, attribute = static_cast<std::uint8_t>(colour + 16 * blue);
      }
      if (code != ' ') screen.put(row + r, column + x, code, attribute);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> farewell_screen_image() {
  TextScreen screen;
  // A double frame over rows 1 to 24; row 25 stays for the prompt.
  for (int c = 2; c < columns; ++c) {
    screen.put(1, c, 205, light_blue);
    screen.put(24, c, 205, light_blue);
  }
  for (int r = 2; r < 24; ++r) {
    screen.put(r, 1, 186, light_blue);
    screen.put(r, columns, 186, light_blue);
  }
  // The loops above leave out the corners, which have characters of their own.
  screen.put(1, 1, 201, light_blue);
  screen.put(1, columns, 187, light_blue);
  screen.put(24, 1, 200, light_blue);
  screen.put(24, columns, 188, light_blue);
  // Written after the frame, because it replaces part of the top line.
  screen.write(1, 4, " QUORVEX ", yellow + 16 * blue);

  banner(screen, 3, "QUORVEX", {yellow, yellow, light_red, pink});
  screen.centre(9, "A worm duel for two on one keyboard", light_cyan);
  screen.centre(11, "Thanks for playing!", white);

  // The two worms, in their game colours, meeting under the words.
  for (int c = 6; c < 36; ++c) screen.put(13, c, 220, yellow);
  screen.put(13, 36, 2, yellow);
  // The second worm mirrors the first about the middle of the screen, leaving columns 37 to 44
  // empty between the heads.
  for (int c = 46; c < 76; ++c) screen.put(13, c, 220, pink);
  screen.put(13, 45, 2, pink);

  // In video memory the codes 0x1B and 0x1A show as left and right arrows, not as control codes.
  screen.centre(15, "Player 1 steers with A and D, player 2 with \x1b and \x1a.", grey);
  screen.centre(16, "The worms never stop: three lives each, the last one moving wins.", grey);
  screen.centre(18, "Game, code, pictures and levels by Morvanti.", grey);
  screen.centre(19, "Text font: The Ultimate Oldschool PC Font Pack (c) 2015-2016 VileR,",
                dark_grey);
  screen.centre(20, "licensed CC BY-SA 4.0.", dark_grey);
  screen.centre(22, "Type quorvex for a rematch.", light_green);

  // Words are stored low byte first: 0xA0, 0x0F is 0x0FA0, or 4,000. That length must stay equal
  // to columns * rows * 2, the number of bytes copied in after the header.
  constexpr std::uint8_t header[7] = {0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};
  std::vector<std::uint8_t> file(sizeof header + columns * rows * 2);
  std::copy(std::begin(header), std::end(header), file.begin());
  std::copy(screen.data(), screen.data() + columns * rows * 2, file.begin() + sizeof header);
  return file;
}

}  // namespace quorvex::art
