/*
 * Tests the screen of a virtual machine in memory: pixels, palette, lines, boxes, blocks, the
 * marks that tell a host what to redraw, and screen images loaded from disk. Each test writes
 * through vm->screen() or vm->text() and reads the outcome back through vm->video(), so an
 * operation is judged by the bytes it leaves rather than by its own report. The fixtures differ in
 * mode: Screen switches to graphics before each test, while ScreenImage stays in the text mode a
 * new machine starts in. Failures of the drawing calls are compared as message text, with "(none)"
 * standing for a call that went through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::runtime_error_of;
using quorvex::testing::ScratchDir;
using Point = std::pair<int, int>;

// GoogleTest builds a new fixture for each test, so palette, cursor and pixels never carry over
// from one test to the next. Within a test they do, which is why several of them clear the screen
// between steps.
class Screen : public ::testing::Test {
 protected:
  void SetUp() override { vm->screen().set_graphics_mode(); }
  // Rows are 320 bytes apart, so (7, 10) is byte 10 * 320 + 7 = 3207, the offset that several
  // tests write directly.
  std::uint8_t pixel(int x, int y) {
    return vm->video().pixel(static_cast<std::size_t>(y) * 320 + x);
  }
  // Collects the visible pixels that are not 0. Drawing in colour 0 is invisible to it, so tests
  // that compare this set draw in other colours. Bytes from 64,000 on are not looked at.
  std::set<Point> set_pixels() {
    std::set<Point> out;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (pixel(x, y) != 0) out.insert({x, y});
    return out;
  }
  virt::VirtualMachine vm;
};

TEST_F(Screen, GraphicsModeStartsFromZerosAndTheDefaultPalette) {
  EXPECT_EQ(set_pixels().size(), 0u);
  const auto& p = default_palette();
  EXPECT_EQ(p[0], (Rgb666{0, 0, 0}));
  EXPECT_EQ(p[6], (Rgb666{42, 21, 0}));
  EXPECT_EQ(p[16 + 7], (Rgb666{24, 24, 24}));
  EXPECT_EQ(p[32], (Rgb666{0, 0, 63}));         // ring 0 starts blue
  EXPECT_EQ(p[40], (Rgb666{63, 0, 0}));         // ... reaches red
  EXPECT_EQ(p[56 + 12], (Rgb666{63, 63, 31}));  // ring 1, yellow
  EXPECT_EQ(p[224 + 23], (Rgb666{11, 12, 16}));
  EXPECT_EQ(p[250], (Rgb666{0, 0, 0}));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(vm->video().palette(i), p[i]) << i;
}

// Asking for graphics mode while already in it must change nothing. Byte, palette entry, text
// colour and cursor row are all set to values other than their defaults first, so that a reset of
// any of them shows.
TEST_F(Screen, SecondGraphicsSwitchKeepsPixelsAndPaletteAndTextState) {
  vm->screen().write_video_byte(3207, 4);
  const std::uint8_t blue[] = {0, 0, 63};
  vm->screen().write_palette(5, blue);
  vm->text().set_text_colour(99);
  vm->text().locate(3, 4);
  vm->screen().set_graphics_mode();
  EXPECT_EQ(pixel(7, 10), 4);
  EXPECT_EQ(vm->video().palette(5), (Rgb666{0, 0, 63}));
  EXPECT_EQ(vm->text().state().colour, 99);
  EXPECT_EQ(vm->text().state().row, 3);
}

// Unlike a repeated graphics switch, a real change of mode starts afresh: the text screen comes up
// as spaces with attribute 7 and 80 columns, and the way back gives zero pixels, the default
// palette, 40 columns and colour 15.
TEST_F(Screen, TextAndBackResetsPixelsPaletteAndCursor) {
  vm->screen().write_video_byte(100, 9);
  const std::uint8_t white[] = {63, 63, 63};
  vm->screen().write_palette(0, white);
  vm->screen().set_text_mode();
  EXPECT_EQ(vm->screen().mode(), DisplayMode::text);
  EXPECT_EQ(vm->video().text_byte(0), ' ');
  EXPECT_EQ(vm->video().text_byte(1), 7);
  EXPECT_EQ(vm->text().state().width, 80);
  vm->screen().set_graphics_mode();
  EXPECT_EQ(pixel(100, 0), 0);
  EXPECT_EQ(vm->video().palette(0), (Rgb666{0, 0, 0}));
  EXPECT_EQ(vm->text().state().width, 40);
  EXPECT_EQ(vm->text().state().colour, 15);
}

TEST_F(Screen, WriteVideoByteTakesOffsetModulo65536AndTheLowByte) {
  vm->screen().write_video_byte(3207, 4);
  EXPECT_EQ(pixel(7, 10), 4);
  // The offset 65,539 wraps to 3 and the value 263 keeps its low byte, 7.
  vm->screen().write_video_byte(65536 + 3, 256 + 7);
  EXPECT_EQ(pixel(3, 0), 7);
  vm->screen().write_video_byte(-1, 5);  // 65,535: memory that is never shown
  vm->screen().write_video_byte(64000, 5);
  // Four bytes were written but only two are visible: offsets 65,535 and 64,000 both lie past the
  // last shown pixel, 63,999.
  EXPECT_EQ(set_pixels().size(), 2u);
  EXPECT_EQ(vm->video().pixel(65535), 5);
}

TEST_F(Screen, WritePaletteWrapsAfter255AndUsesSixBits) {
  // Three bytes make one entry, so 48 bytes fill entries 0 to 15 and entry 16 must keep its
  // default. Of each 0xFF only the low six bits count, giving 63.
  std::vector<std::uint8_t> values(48, 0xFF);
  vm->screen().write_palette(0, values);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vm->video().palette(i), (Rgb666{63, 63, 63}));
  EXPECT_EQ(vm->video().palette(16), default_palette()[16]);
  const std::uint8_t two[] = {1, 2, 3, 4, 5, 6};
  // Two entries starting at 255: the first lands in 255 and the second wraps round to 0.
  vm->screen().write_palette(255, two);
  EXPECT_EQ(vm->video().palette(255), (Rgb666{1, 2, 3}));
  EXPECT_EQ(vm->video().palette(0), (Rgb666{4, 5, 6}));
}

// Each of the four points is just one step outside a different edge. The corner pixel (319, 199)
// holds 77, so a coordinate clamped to the screen instead of refused could not pass for -1 there.
TEST_F(Screen, ReadPixelOffTheScreenGivesMinusOne) {
  vm->screen().write_video_byte(199 * 320 + 319, 77);
  for (auto [x, y] : std::vector<std::pair<float, float>>{{-1, 5}, {320, 5}, {5, -1}, {5, 200}}) {
    EXPECT_EQ(vm->screen().read_pixel(x, y), -1) << x << "," << y;
  }
  EXPECT_EQ(vm->screen().read_pixel(319, 199), 77);
  EXPECT_EQ(vm->screen().read_pixel(319, 199.5f),
            -1);  // 199.5 goes to the even 200, off the screen
}

TEST_F(Screen, ReadPixelRoundsTiesToEven) {
  vm->screen().write_video_byte(3 * 320 + 10, 1);
  vm->screen().write_video_byte(3 * 320 + 12, 2);
  // Both ties go to the even neighbour, 10.5 down to 10 and 11.5 up to 12. Rounding halves up
  // would read the empty column 11 in the first case.
  EXPECT_EQ(vm->screen().read_pixel(10.5f, 3), 1);
  EXPECT_EQ(vm->screen().read_pixel(11.5f, 3), 2);
}

TEST_F(Screen, DrawLineOfNeighboursAndAtTheBorder) {
  // Both end points belong to a line, so equal ends give one pixel, and swapping the ends gives
  // the same set. Points off the screen are dropped one by one, not moved to the border: the line
  // from (319, 10) to (320, 11) leaves only its first pixel.
  const struct {
    float x1, y1, x2, y2;
    std::set<Point> expected;
  } cases[] = {
      {5, 5, 5, 5, {{5, 5}}},
      {5, 5, 6, 6, {{5, 5}, {6, 6}}},
      {6, 6, 5, 5, {{5, 5}, {6, 6}}},
      {10, 7, 9, 7, {{9, 7}, {10, 7}}},
      {319, 10, 320, 11, {{319, 10}}},
      {0, 0, -1, -1, {{0, 0}}},
      {-5, -5, -4, -4, {}},
      {2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
  };
  for (const auto& c : cases) {
    vm->screen().clear_screen();
    vm->screen().draw_line(c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(set_pixels(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(Screen, LongLinesSetOnePixelPerStepAlongTheLongerAxis) {
  vm->screen().draw_line(0, 0, 9, 3, 1);
  const auto pixels = set_pixels();
  EXPECT_EQ(pixels.size(), 10u);
  // Ten pixels with ten different x values mean exactly one in each column from 0 to 9, with no
  // gap and no doubled step where y changes.
  std::set<int> xs;
  for (auto [x, y] : pixels) xs.insert(x);
  EXPECT_EQ(xs.size(), 10u);
  EXPECT_TRUE(pixels.count({0, 0}) && pixels.count({9, 3}));
}

TEST_F(Screen, ColourMinusOneIsTheTextColourOthersAreModulo256) {
  // 300 is taken modulo 256, which gives 44. The value -1 is handled before that rule, otherwise
  // it would come out as 255.
  vm->screen().draw_line(1, 1, 1, 1, 300);
  EXPECT_EQ(pixel(1, 1), 44);
  vm->text().set_text_colour(123);
  vm->screen().draw_line(2, 2, 2, 2, -1);
  EXPECT_EQ(pixel(2, 2), 123);
  vm->screen().fill_box(3, 3, 3, 3, -1);
  EXPECT_EQ(pixel(3, 3), 123);
}

TEST_F(Screen, FillBoxTakesCornersInEitherOrderAndClips) {
  vm->screen().fill_box(319, 199, 0, 0, 3);
  EXPECT_EQ(set_pixels().size(), 64000u);
  vm->screen().clear_screen();
  vm->screen().fill_box(12, 8, 10, 9, 5);
  EXPECT_EQ(set_pixels(), (std::set<Point>{{10, 8}, {11, 8}, {12, 8}, {10, 9}, {11, 9}, {12, 9}}));
  vm->screen().clear_screen();
  // Only the part on the screen is filled, columns 0 and 1 of row 0. The next box lies wholly to
  // the right of column 319 and must leave nothing, rather than a stripe on the border.
  vm->screen().fill_box(-10, -10, 1, 0, 5);
  EXPECT_EQ(set_pixels(), (std::set<Point>{{0, 0}, {1, 0}}));
  vm->screen().clear_screen();
  vm->screen().fill_box(400, 10, 330, 20, 5);
  EXPECT_TRUE(set_pixels().empty());
}

TEST_F(Screen, ClearScreenKeepsThePaletteAndHiddenBytes) {
  const std::uint8_t red[] = {63, 0, 0};
  vm->screen().write_palette(0, red);
  vm->screen().fill_box(0, 0, 319, 199, 8);
  // Offset 64,001 is past the visible 64,000 bytes, so the clear must stop before it. The cursor,
  // in contrast, goes back to row 1, column 1.
  vm->screen().write_video_byte(64001, 9);
  vm->text().locate(5, 5);
  vm->screen().clear_screen();
  EXPECT_TRUE(set_pixels().empty());
  EXPECT_EQ(vm->video().palette(0), (Rgb666{63, 0, 0}));
  EXPECT_EQ(vm->video().pixel(64001), 9);
  EXPECT_EQ(vm->text().state().row, 1);
  EXPECT_EQ(vm->text().state().column, 1);
}

TEST_F(Screen, BlocksCopyOutAndBackOneRowLower) {
  // The value changes by one from each row to the next, so a block put back on the wrong row
  // cannot match.
  for (int y = 150; y < 200; ++y)
    for (int x = 270; x < 320; ++x) vm->screen().write_video_byte(y * 320 + x, (x + y) & 0xFF);
  const auto before =
      std::vector<std::uint8_t>(vm->video().graphics(), vm->video().graphics() + 64000);
  std::array<std::uint8_t, 6002> storage{};
  PixelBlock block(storage);
  // Corners are inclusive: 270 to 318 is 49 columns. The target overlaps the source in all but one
  // row, so the block has to hold its own copy of the pixels.
  vm->screen().get_block(270, 150, 318, 198, block);
  EXPECT_EQ(block.width(), 49);
  EXPECT_EQ(block.height(), 49);
  vm->screen().put_block(270, 151, block);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The block now covers rows 151 to 199, each showing what stood one row above. Row 150 is
      // outside it and keeps its old pixels.
      const bool moved = x >= 270 && x <= 318 && y >= 151 && y <= 199;
      const std::uint8_t want = moved ? before[(y - 1) * 320 + x] : before[y * 320 + x];
      ASSERT_EQ(pixel(x, y), want) << "first difference at (" << x << ", " << y << ")";
    }
  }
}

// Rows are copied a word at a time with the odd bytes after: every width, each byte lands
// where it belongs and nothing beside the block changes.
TEST_F(Screen, BlocksOfEveryWidthArriveWhole) {
  for (int w = 1; w <= 40; ++w) {
    // Refilled for every width, which also wipes out the block put down in the round before.
    // Neighbouring bytes differ by 7, so a byte that lands one place off is noticed.
    for (int i = 0; i < 64000; ++i) vm->screen().write_video_byte(i, (i * 7 + i / 320) & 0xFF);
    const auto before =
        std::vector<std::uint8_t>(vm->video().graphics(), vm->video().graphics() + 64000);
    std::array<std::uint8_t, 6002> storage{};
    PixelBlock block(storage);
    vm->screen().get_block(3, 5, 3 + w - 1, 7, block);
    vm->screen().put_block(101, 100, block);
    // The checked area reaches beyond the block on all four sides, to catch a word-sized copy that
    // writes too far.
    for (int y = 99; y <= 103; ++y) {
      for (int x = 99; x <= 101 + w + 1; ++x) {
        const bool inside = x >= 101 && x < 101 + w && y >= 100 && y <= 102;
        // The block moved from (3, 5) to (101, 100), so the source is 95 rows up and 98 columns
        // left.
        const std::uint8_t want = inside ? before[(y - 95) * 320 + x - 98] : before[y * 320 + x];
        ASSERT_EQ(pixel(x, y), want) << "width " << w << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// A host looks only at the rows written since it last looked: every way of writing the
// graphics screen marks the rows it wrote, and no others.
TEST_F(Screen, EveryWriteMarksTheRowsItWroteAndNoOther) {
  std::array<std::uint8_t, 6002> storage{};
  PixelBlock block(storage);
  vm->screen().get_block(0, 0, 2, 1, block);
  const std::uint8_t grey[] = {9, 9, 9};
  struct Case {
    const char* what;
    std::function<void()> write;
    int first_row, last_row;  // none: first_row > last_row
    bool palette;
  };
  // The cases run in this order on one machine. Text rows are 8 pixels high, so row 3 covers pixel
  // rows 16 to 23. The scroll moves 24 text rows, pixel rows 0 to 191, and leaves the last eight
  // unmarked.
  const Case cases[] = {
      {"one byte", [&] { vm->screen().write_video_byte(3207, 4); }, 10, 10, false},
      {"a byte beyond the visible rows", [&] { vm->screen().write_video_byte(64100, 4); }, 1, 0,
       false},
      {"a line", [&] { vm->screen().draw_line(5, 20, 7, 23, 4); }, 20, 23, false},
      {"a box", [&] { vm->screen().fill_box(0, 50, 319, 52, 4); }, 50, 52, false},
      {"a block", [&] { vm->screen().put_block(10, 100, block); }, 100, 101, false},
      {"a block read", [&] { vm->screen().get_block(0, 0, 2, 1, block); }, 1, 0, false},
      {"a character",
       [&] {
         vm->text().locate(3, 2);
         vm->text().print_text("A");
       },
       16, 23, false},
      {"a scroll",
       [&] {
         vm->text().locate(24, 1);
         vm->text().print_line("A");
       },
       0, 191, false},
      {"a cleared screen", [&] { vm->screen().clear_screen(); }, 0, 199, false},
      {"the palette", [&] { vm->screen().write_palette(7, grey); }, 1, 0, true},
  };
  for (const Case& c : cases) {
    // The version is taken after this call and before the write, so that marks left by the case
    // before do not count as new.
    vm->video().touch();  // the host looks now
    const std::uint64_t seen = vm->video().version();
    c.write();
    for (int row = 0; row < 200; ++row) {
      EXPECT_EQ(vm->video().row_written_since(row, seen), row >= c.first_row && row <= c.last_row)
          << c.what << ", row " << row;
    }
    EXPECT_EQ(vm->video().palette_written_since(seen), c.palette) << c.what;
  }
}

TEST_F(Screen, BlockFailuresAreIllegalFunctionCalls) {
  std::array<std::uint8_t, 6002> storage{};
  PixelBlock block(storage);
  vm->screen().get_block(318, 198, 270, 150, block);  // corners in either order
  // The block is 49 pixels wide and high, and put_block does not clip as fill_box does. From x =
  // 272 it would end at 320, and from y = 152 at 200, both one too far; (271, 151) ends exactly at
  // (319, 199) and is accepted.
  EXPECT_EQ(runtime_error_of([&] { vm->screen().put_block(272, 151, block); }),
            "Illegal function call");
  EXPECT_EQ(runtime_error_of([&] { vm->screen().put_block(270, 152, block); }),
            "Illegal function call");
  EXPECT_EQ(runtime_error_of([&] { vm->screen().put_block(-1, 0, block); }),
            "Illegal function call");
  EXPECT_EQ(runtime_error_of([&] { vm->screen().put_block(271, 151, block); }), "(none)");

  // Four bytes besides the pixels, then room for 24 of them: 5 x 5 needs 25 and fails, 6 x 4 needs
  // 24 and just fits.
  std::array<std::uint8_t, 4 + 24> small{};
  EXPECT_EQ(runtime_error_of([&] { vm->screen().get_block(0, 0, 4, 4, PixelBlock(small)); }),
            "Illegal function call");
  EXPECT_EQ(runtime_error_of([&] { vm->screen().get_block(0, 0, 5, 3, PixelBlock(small)); }),
            "(none)");
}

TEST(ScreenInTextMode, DrawingOperationsAreIllegalFunctionCalls) {
  // No mode is set here, so the machine is still in text mode. The coordinates are all valid ones,
  // which leaves the mode as the only ground for refusal.
  virt::VirtualMachine vm;
  std::array<std::uint8_t, 16> storage{};
  PixelBlock block(storage);
  const std::function<void()> calls[] = {
      [&] { vm->screen().read_pixel(0, 0); },
      [&] { vm->screen().draw_line(0, 0, 1, 1, 1); },
      [&] { vm->screen().fill_box(0, 0, 1, 1, 1); },
      [&] { vm->screen().get_block(0, 0, 1, 1, block); },
      [&] { vm->screen().put_block(0, 0, block); },
  };
  for (const auto& call : calls) EXPECT_EQ(runtime_error_of(call), "Illegal function call");
}

class ScreenImage : public ::testing::Test {
 protected:
  // Builds the seven bytes in front of the image data: the marker 0xFD, then segment, offset and
  // length, each with its low byte first. 0xB800 is thus written as 00 B8.
  static std::string header(unsigned segment, unsigned offset, unsigned length) {
    return std::string{'\xFD',
                       char(segment & 0xFF),
                       char(segment >> 8),
                       char(offset & 0xFF),
                       char(offset >> 8),
                       char(length & 0xFF),
                       char(length >> 8)};
  }
  std::uint8_t text(std::size_t i) { return vm->video().text_byte(i); }
  // Declared before the machine so that it is destroyed after it: the directory outlives the
  // machine that works in it.
  ScratchDir dir;
  virt::VirtualMachine vm;
  void SetUp() override { vm->set_directory(dir.path()); }
};

TEST_F(ScreenImage, FullImageReplacesEveryCell) {
  std::string data(4000, '\0');
  // The pattern repeats every 251 bytes, out of step with the 160 bytes of a text row, so a row
  // loaded into the wrong place shows.
  for (int i = 0; i < 4000; ++i) data[i] = static_cast<char>(i % 251);
  dir.write("full.bsv", header(0xB800, 0, 4000) + data);
  vm->text().locate(7, 9);
  vm->screen().load_screen_image("full.bsv");
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(text(i), i % 251) << i;
  EXPECT_EQ(vm->text().state().row, 7);
  EXPECT_EQ(vm->text().state().column, 9);
}

TEST_F(ScreenImage, OnlyTheTextScreenIsEverWritten) {
  const struct {
    std::string name, bytes;
    std::size_t first_changed, changed;  // the stretch of text memory that holds 'X'
  } cases[] = {
      {"short.bsv", header(0xB800, 0, 4000) + "XXXX", 0, 4},  // shorter than its header says
      {"offset.bsv", header(0xB800, 3998, 10) + "XXXXXXXXXX", 3998, 2},  // beyond 4,000 dropped
      {"other.bsv", header(0xA000, 0, 4) + "XXXX", 0, 0},                // other memory: nothing
      {"header.bsv", "\xFD\x00", 0, 0},                                  // no whole header
  };
  for (const auto& c : cases) {
    // Going through graphics mode blanks the text screen again, so the X bytes of the case before
    // are gone.
    vm->screen().set_graphics_mode();
    vm->screen().set_text_mode();
    dir.write(c.name, c.bytes);
    vm->screen().load_screen_image(c.name);
    for (std::size_t i = 0; i < 4000; ++i) {
      const bool changed = i >= c.first_changed && i < c.first_changed + c.changed;
      // Cells are pairs of a character and its attribute, so a blank screen alternates between a
      // space and 7.
      const std::uint8_t blank = (i % 2) ? 7 : ' ';
      ASSERT_EQ(text(i), changed ? 'X' : blank) << c.name << " byte " << i;
    }
    EXPECT_EQ(vm->video().pixel(0), 0);
  }
}

TEST_F(ScreenImage, MissingFileIsFileNotFound) {
  EXPECT_EQ(runtime_error_of([&] { vm->screen().load_screen_image("Quorvex.bsv"); }),
            "File not found");
  EXPECT_EQ(runtime_error_of([&] { vm->screen().load_screen_image("nodir/Quorvex.bsv"); }),
            "Path not found");
  // A failed load must not leave an empty file behind, as opening it for writing would.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Quorvex.bsv"));
}

}  // namespace
}  // namespace quorvex
