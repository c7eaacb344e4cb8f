/*
 * Renders a text screen held in video memory to a string and compares it with the exact bytes a
 * terminal should get. The fixture blanks the cells to spaces in attribute 7, so a test writes
 * just the cells it cares about. Rendering comes last, as it reads memory as it then stands.
 */
#include "devices/video/terminal_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorvex {
namespace {

class AnsiScreen : public testing::Test {
 protected:
  AnsiScreen() : video(std::make_unique<VideoMemory>()) {
    for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) {
      video->set_text_byte(i, ' ');
      video->set_text_byte(i + 1, 0x07);
    }
  }
  void write(int row, int column, std::string_view text, std::uint8_t attribute) {
    for (char c : text) {
      // A cell is a character byte, then an attribute byte: row 25, column 3 starts at (24 * 80 +
      // 2) * 2 = 3844.
      const std::size_t at = static_cast<std::size_t>((row - 1) * 80 + column++ - 1) * 2;
      video->set_text_byte(at, static_cast<std::uint8_t>(c));
      video->set_text_byte(at + 1, attribute);
    }
  }
  std::unique_ptr<VideoMemory> video;
};

TEST_F(AnsiScreen, ABlankScreenLeavesTheCursorOnItsLastRow) {
  EXPECT_EQ(ansi_text_screen(*video), std::string(24, '\n'));
}

TEST_F(AnsiScreen, PlainTextNeedsNoColoursAndLosesItsTrailingBlanks) {
  write(1, 1, "Thanks for playing", 0x07);
  write(25, 3, "C:\\>", 0x07);
  EXPECT_EQ(ansi_text_screen(*video), "Thanks for playing" + std::string(24, '\n') + "  C:\\>");
}

TEST_F(AnsiScreen, ColoursBecomeAnsiColoursInTheirOwnOrder) {
  write(1, 1, "AB", 0x1E);  // yellow on blue
  write(1, 3, "C", 0x8C);   // blinking light red on black
  write(1, 4, "D", 0x64);   // red on brown
  // PC colours count blue as 1 and red as 4, ANSI the reverse. So 0x1E, 14 on 1, gives 93 and 44,
  // and the top bit of 0x8C adds the 5.
  const std::string expected = "\x1b[0;93;44mAB\x1b[0;91;40;5mC\x1b[0;31;43mD\x1b[0m\n";
  EXPECT_EQ(ansi_text_screen(*video).substr(0, expected.size()), expected);
}

TEST_F(AnsiScreen, BlanksOnAColouredBackgroundAreKeptToTheRowsEnd) {
  write(2, 80, " ", 0x10);
  const std::string expected = "\n" + std::string(79, ' ') + "\x1b[0;30;44m \x1b[0m\n";
  EXPECT_EQ(ansi_text_screen(*video).substr(0, expected.size()), expected);
}

TEST_F(AnsiScreen, CodePage437GlyphsBecomeUnicodeAndNoControlCharacterIsWritten) {
  write(1, 1, "\x01\x1b\xdb\xe1", 0x07);
  write(1, 5, std::string(1, '\0') + "x", 0x07);
  const std::string expected = "\u263A\u2190\u2588\u00DF x\n";
  EXPECT_EQ(ansi_text_screen(*video).substr(0, expected.size()), expected);
}

}  // namespace
}  // namespace quorvex
