/*
 * Prints through a virtual machine's text object, then reads back the cursor and what reached
 * video memory. The GraphicsText fixture switches to graphics and paints the picture in colour 9,
 * so an untouched pixel stays 9 while a printed cell holds only 0 and the text colour. The tests
 * outside the fixture start a machine of their own and stay in text mode, where they read
 * character and attribute bytes. The last one also queues keys, which must be in place before the
 * line is read.
 */
#include <gtest/gtest.h>

#include <string>

#include "hosts/virtual/virtual_host.h"
#include "platform/font_8x8.h"
#include "platform/waits.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::runtime_error_of;

class GraphicsText : public ::testing::Test {
 protected:
  void SetUp() override {
    vm->screen().set_graphics_mode();
    // A picture under the text: every pixel 9, so an opaque cell shows.
    vm->screen().fill_box(0, 0, 319, 199, 9);
  }
  int pixel(int x, int y) { return vm->video().pixel(static_cast<std::size_t>(y) * 320 + x); }
  // Whether the cell at (row, column) shows `code` in `colour` on colour 0.
  ::testing::AssertionResult cell_shows(int row, int column, std::uint8_t code, int colour) {
    for (int r = 0; r < 8; ++r) {
      for (int b = 0; b < 8; ++b) {
        // The top bit of a font byte is the leftmost pixel. Cell (15, 16) covers x 120 to 127 and
        // y 112 to 119.
        const int want = (font_8x8[code][r] & (0x80 >> b)) ? colour : 0;
        const int got = pixel((column - 1) * 8 + b, (row - 1) * 8 + r);
        if (got != want) {
          return ::testing::AssertionFailure()
                 << "cell (" << row << ", " << column << ") pixel (" << b << ", " << r << ") is "
                 << got << ", not " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  virt::VirtualMachine vm;
};

TEST_F(GraphicsText, CellsAreOpaqueWithStrokesInTheTextColour) {
  vm->text().set_text_colour(246);
  vm->text().locate(15, 16);
  vm->text().print_line("GAME OVER");
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(cell_shows(15, 16 + i, "GAME OVER"[i], 246));
  // Nine characters from column 16 fill columns 16 to 24. Pixel (119, 112) is in column 15 and
  // pixel (192, 112) is the first of column 25.
  EXPECT_EQ(pixel(15 * 8 - 1, 14 * 8), 9);  // the cell before is untouched
  EXPECT_EQ(pixel(24 * 8, 14 * 8), 9);      // and the one after
  EXPECT_EQ(vm->text().state().row, 16);
  EXPECT_EQ(vm->text().state().column, 1);
  EXPECT_TRUE(cell_shows(15, 20, ' ', 246));  // a space is 64 pixels of colour 0
}

TEST_F(GraphicsText, FullRowLeavesTheCursorOnTheNextRowNotTwoDown) {
  vm->text().locate(5, 1);
  // Forty characters fill the row exactly. The wrap after the last one and the end of the line
  // must count as one move, or the cursor would land on row 7.
  vm->text().print_line(std::string(40, '\xDB'));
  EXPECT_EQ(vm->text().state().row, 6);
  EXPECT_EQ(vm->text().state().column, 1);
  EXPECT_TRUE(cell_shows(5, 40, 219, 15));
}

TEST_F(GraphicsText, LongLinesWrapAtColumnWPlusOne) {
  vm->text().locate(5, 20);
  const std::string s = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  vm->text().print_line(s);
  // From column 20 there is room for 21 characters, columns 20 to 40. The other 9 of the 30 go to
  // columns 1 to 9 of row 6.
  for (int i = 0; i < 21; ++i) EXPECT_TRUE(cell_shows(5, 20 + i, s[i], 15)) << i;
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(cell_shows(6, 1 + i, s[21 + i], 15)) << i;
  EXPECT_EQ(pixel(9 * 8, 5 * 8), 9);  // row 6 column 10 untouched
  EXPECT_EQ(vm->text().state().row, 7);
  EXPECT_EQ(vm->text().state().column, 1);
}

TEST_F(GraphicsText, PrintingOnRows24And25ScrollsThePictureButNotRow25) {
  for (int row : {24, 25}) {
    vm->screen().fill_box(0, 0, 319, 199, 0);
    for (int y = 0; y < 200; ++y)
      vm->screen().fill_box(0, y, 319, y, y);  // each row its own colour
    vm->text().locate(row, 1);
    vm->text().print_line("");
    for (int y = 0; y < 184; ++y) ASSERT_EQ(pixel(100, y), y + 8) << "row " << row << " y " << y;
    for (int y = 184; y < 192; ++y) ASSERT_EQ(pixel(100, y), 0) << y;
    for (int y = 192; y < 200; ++y) ASSERT_EQ(pixel(100, y), y) << y;
    EXPECT_EQ(vm->text().state().row, 24);
    EXPECT_EQ(vm->text().state().column, 1);
  }
}

TEST_F(GraphicsText, TheEmptyStringOnlyMovesToTheNextRow) {
  vm->text().locate(3, 7);
  vm->text().print_line("");
  EXPECT_EQ(vm->text().state().row, 4);
  EXPECT_EQ(vm->text().state().column, 1);
  // Pixel (48, 16) is the top left of cell (3, 7), so the empty string drew nothing there.
  EXPECT_EQ(pixel(6 * 8, 2 * 8), 9);
}

TEST_F(GraphicsText, ControlCharactersAct) {
  vm->text().locate(2, 3);
  vm->text().print_line("a\tb");  // spaces up to and including column 8, then b in column 9
  EXPECT_TRUE(cell_shows(2, 3, 'a', 15));
  for (int c = 4; c <= 8; ++c) EXPECT_TRUE(cell_shows(2, c, ' ', 15)) << c;
  EXPECT_TRUE(cell_shows(2, 9, 'b', 15));
  vm->text().locate(4, 5);
  vm->text().print_text("x\ry");  // CR starts a new row
  EXPECT_TRUE(cell_shows(5, 1, 'y', 15));
  vm->text().print_text("\x0B");  // home
  EXPECT_EQ(vm->text().state().row, 1);
  EXPECT_EQ(vm->text().state().column, 1);
  vm->text().print_text("\x1F\x1F\x1C");  // down, down, right
  EXPECT_EQ(vm->text().state().row, 3);
  EXPECT_EQ(vm->text().state().column, 2);
  vm->text().print_text("\x0C");  // clears rows 1 to 24, not 25
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(0, 191), 0);
  EXPECT_EQ(pixel(0, 192), 9);
  // Nothing places the cursor after the clear, so finding these glyphs from row 1, column 1 shows
  // that the clear also homes it.
  vm->text().print_line("\x01\x7F");  // other codes show their glyphs
  EXPECT_TRUE(cell_shows(1, 1, 1, 15));
  EXPECT_TRUE(cell_shows(1, 2, 127, 15));
}

TEST_F(GraphicsText, LocateAndColourLimits) {
  const struct {
    int row, column;
    bool ok;
  } places[] = {{25, 1, true}, {1, 40, true},  {26, 1, false},
                {0, 1, false}, {1, 41, false}, {1, 0, false}};
  for (const auto& p : places) {
    EXPECT_EQ(runtime_error_of([&] { vm->text().locate(p.row, p.column); }),
              p.ok ? "(none)" : "Illegal function call")
        << p.row << "," << p.column;
  }
  EXPECT_EQ(runtime_error_of([&] { vm->text().set_text_colour(255); }), "(none)");
  EXPECT_EQ(runtime_error_of([&] { vm->text().set_text_colour(256); }), "Illegal function call");
  // In graphics mode a background is refused even when it is 0; the text-mode test below passes
  // the same pair without an error.
  EXPECT_EQ(runtime_error_of([&] { vm->text().set_text_colour(7, 0); }), "Illegal function call");
}

TEST(TextScreenText, CellsTakeTheAttributeAndRowsScrollInIt) {
  virt::VirtualMachine vm;
  EXPECT_EQ(runtime_error_of([&] { vm->text().locate(1, 80); }), "(none)");
  EXPECT_EQ(runtime_error_of([&] { vm->text().locate(1, 81); }), "Illegal function call");
  EXPECT_EQ(runtime_error_of([&] { vm->text().set_text_colour(32); }), "Illegal function call");
  EXPECT_EQ(runtime_error_of([&] { vm->text().set_text_colour(7, 16); }), "Illegal function call");
  vm->text().set_text_colour(20, 9);  // blinking 4 on (9 mod 8) = 1
  vm->text().locate(2, 1);
  vm->text().print_line("Hi");
  EXPECT_EQ(vm->video().text_byte((80 + 0) * 2), 'H');
  // Byte 161 is the attribute of row 2, column 1. Colour 20 is 16 + 4: the 16 becomes the blink
  // bit, 128, the 4 stays, and background 1 is shifted up to 16.
  EXPECT_EQ(vm->video().text_byte((80 + 0) * 2 + 1), 128 + 16 + 4);
  vm->text().set_text_colour(7, 0);
  vm->text().locate(25, 1);
  // print_text ends no line, so writing on row 25 does not scroll, and the single scroll comes
  // from the print_line on row 24.
  vm->text().print_text("last");
  vm->text().locate(24, 1);
  vm->text().print_line("x");  // scrolls: row 2 moves to row 1, row 24 becomes blank, row 25 stays
  EXPECT_EQ(vm->video().text_byte(0), 'H');
  EXPECT_EQ(vm->video().text_byte(22 * 160), 'x');
  EXPECT_EQ(vm->video().text_byte(23 * 160), ' ');
  EXPECT_EQ(vm->video().text_byte(24 * 160), 'l');
}

TEST(TypedLine, BackspaceEditsAndEnterEnds) {
  virt::VirtualMachine vm;
  for (const char* k : {"a", "b", "\x08", "c", "\0K", "d", "\r"}) {
    // The extended key starts with a zero byte, so its length has to be given; building the string
    // from the pointer alone would make it empty.
    vm->keyboard().push(k[0] == 0 ? std::string("\0K", 2) : std::string(k));
  }
  vm->text().locate(3, 1);
  vm->text().print_text("GIF file? ");
  EXPECT_EQ(read_typed_line(vm.machine()), "acd");
  // The prompt takes 10 columns, so the typed text starts at column 11 of row 3. The c stands
  // where b was rubbed out, and the extended key leaves no mark.
  EXPECT_EQ(vm->video().text_byte((2 * 80 + 10) * 2), 'a');
  EXPECT_EQ(vm->video().text_byte((2 * 80 + 11) * 2), 'c');
  EXPECT_EQ(vm->video().text_byte((2 * 80 + 12) * 2), 'd');
  EXPECT_EQ(vm->video().text_byte((2 * 80 + 13) * 2), ' ');
  EXPECT_EQ(vm->text().state().row, 4);
}

}  // namespace
}  // namespace quorvex
