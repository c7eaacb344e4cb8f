/*
 * Checks how the emulated screen reaches the window, from plain geometry up to finished output
 * pixels. The sizing functions are tested on bare numbers, and the text and graphics renderers on
 * 32-bit buffers that the tests own and read back. The painter then runs on a software renderer
 * whose surface stays in memory, so its output can be measured. Its tests call touch() after
 * drawing to video memory and before asking the painter about it. Times are passed in as plain
 * numbers, so blinking is tested without waiting.
 */
#include "hosts/sdl/drawing/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvex::sdl {
namespace {

TEST(Display, LetterboxIsTheLargestCentred4To3Rectangle) {
  struct Case {
    int w, h;
    SDL_Rect expected;
  };
  // Both limiting sides are covered: at 1366 x 768 the height limits, giving 768 * 4 / 3 = 1024
  // wide and (1366 - 1024) / 2 = 171 at the left, while at 800 x 1000 the width does. An empty
  // window must give an empty rectangle.
  for (const Case& c : {Case{1280, 960, {0, 0, 1280, 960}}, Case{1920, 1080, {240, 0, 1440, 1080}},
                        Case{800, 1000, {0, 200, 800, 600}}, Case{1366, 768, {171, 0, 1024, 768}},
                        Case{0, 0, {0, 0, 0, 0}}}) {
    const SDL_Rect r = letterbox(c.w, c.h);
    EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
  }
}

TEST(Display, TheWindowIs1280By960UnlessTheDesktopIsSmaller) {
  EXPECT_EQ(default_window_size(1920, 1080), (PixelSize{1280, 960}));
  EXPECT_EQ(default_window_size(1280, 1024), (PixelSize{1280, 960}));
  // Here and in the next case the height is the desktop's less 48, and the width 4/3 of that: 768
  // - 48 = 720, then 960.
  EXPECT_EQ(default_window_size(1366, 768), (PixelSize{960, 720}));
  EXPECT_EQ(default_window_size(1024, 600), (PixelSize{736, 552}));
  // 320 x 240 is the floor, even on a desktop smaller than that.
  EXPECT_EQ(default_window_size(100, 50), (PixelSize{320, 240}));
}

TEST(Display, ThePrescaleIsTheFirstWholeFactorThatReachesTheTarget) {
  EXPECT_EQ(prescale_factor(1280, 320), 4);
  EXPECT_EQ(prescale_factor(960, 200), 5);
  // One pixel past an exact multiple needs the next factor, since 4 * 320 = 1280 falls short of
  // 1281.
  EXPECT_EQ(prescale_factor(1281, 320), 5);
  EXPECT_EQ(prescale_factor(960, 400), 3);
  // A target smaller than the source still gives 1, not 0.
  EXPECT_EQ(prescale_factor(200, 320), 1);
}

// An 80 x 25 text screen of blank cells and the 720 x 400 buffer it is rendered into. The buffer
// starts as zeros, which differ from opaque black, so a cell that was not drawn fails a check for
// black.
class TextScreen : public testing::Test {
 protected:
  TextScreen() : video(std::make_unique<VideoMemory>()), pixels(720 * 400) {
    for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) {
      video->set_text_byte(i, ' ');
      video->set_text_byte(i + 1, 0x07);
    }
    video->set_text_cursor(1, 81);  // a full row: no cursor shows
  }
  void set_cell(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    // Rows and columns count from 1, and a cell takes two bytes, the code and then the attribute.
    // Row 3, column 5 is at (2 * 80 + 4) * 2 = 328, its attribute at 329.
    const std::size_t at = static_cast<std::size_t>((row - 1) * 80 + column - 1) * 2;
    video->set_text_byte(at, code);
    video->set_text_byte(at + 1, attribute);
  }
  // The colours of a cell's 9 x 16 pixels.
  std::vector<std::uint32_t> cell(int row, int column) const {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < 16; ++y) {
      const std::uint32_t* line = pixels.data() + ((row - 1) * 16 + y) * 720 + (column - 1) * 9;
      out.insert(out.end(), line, line + 9);
    }
    return out;
  }
  static bool all(const std::vector<std::uint32_t>& v, std::uint32_t colour) {
    return std::all_of(v.begin(), v.end(), [&](std::uint32_t c) { return c == colour; });
  }

  // Opaque ARGB values of the colours that the attributes below select: in 0x1E the high digit 1
  // is the blue background and the low digit E the yellow foreground.
  static constexpr std::uint32_t black = 0xFF000000, blue = 0xFF0000AA, red = 0xFFAA0000,
                                 grey = 0xFFAAAAAA, yellow = 0xFFFFFF55;
  std::unique_ptr<VideoMemory> video;
  std::vector<std::uint32_t> pixels;
};

TEST_F(TextScreen, CellsShowTheirForegroundAndBackgroundInTheDefaultColours) {
  set_cell(3, 5, 219, 0x1E);  // full block, yellow on blue
  set_cell(3, 6, ' ', 0x4E);  // a space on red
  // The graphics palette does not colour the text screen.
  video->set_palette(14, {0, 0, 0});
  // The two flags are the blink phases, the characters' first and then the cursor's.
  const TextRendering r = render_text(*video, true, true, pixels.data());
  EXPECT_TRUE(all(cell(3, 5), yellow));
  EXPECT_TRUE(all(cell(3, 6), red));
  EXPECT_TRUE(all(cell(1, 1), black));
  EXPECT_FALSE(r.has_blinking_characters);
  EXPECT_FALSE(r.has_cursor);
}

TEST_F(TextScreen, BlinkingForegroundsShowOnlyInTheirOnPhase) {
  // 0x9E is 0x1E with the top bit set. That bit means blinking, so the background stays blue.
  set_cell(10, 40, 219, 0x9E);  // blinking yellow on blue
  EXPECT_TRUE(render_text(*video, true, false, pixels.data()).has_blinking_characters);
  EXPECT_TRUE(all(cell(10, 40), yellow));
  render_text(*video, false, false, pixels.data());
  EXPECT_TRUE(all(cell(10, 40), blue));
}

TEST_F(TextScreen, TheCursorIsAnUnderlineInItsCellsForeground) {
  set_cell(25, 80, ' ', 0x07);
  video->set_text_cursor(25, 80);
  EXPECT_TRUE(render_text(*video, true, true, pixels.data()).has_cursor);
  const std::vector<std::uint32_t> on = cell(25, 80);
  for (int y = 0; y < 16; ++y) {
    const bool underline = y == 13 || y == 14;
    // The first pixel of each 9-pixel line stands for the whole line.
    EXPECT_EQ(on[y * 9], underline ? grey : black) << "line " << y;
  }
  render_text(*video, true, false, pixels.data());
  EXPECT_TRUE(all(cell(25, 80), black));
}

TEST(Display, GraphicsPixelsShowThroughTheCurrentPalette) {
  auto video = std::make_unique<VideoMemory>();
  // Palette components run from 0 to 63 and are scaled to 0 to 255, so 63 becomes 0xFF and 21
  // becomes 0x55.
  video->set_palette(5, {63, 0, 21});
  video->set_pixel(3207, 5);
  std::vector<std::uint32_t> out(64000);
  render_graphics(*video, out.data());
  EXPECT_EQ(out[3207], 0xFFFF0055u);
  EXPECT_EQ(out[3208], 0xFF000000u);
}

// The painter on a software renderer drawing into memory, as the window's would.
class Painter : public testing::Test {
 protected:
  void open(int width, int height) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    painter = std::make_unique<ScreenPainter>(renderer);
    video = std::make_unique<VideoMemory>();
    video->set_mode(DisplayMode::graphics);
    video->set_palette(15, {63, 63, 63});
  }
  // The painter uses the renderer, and the renderer draws on the surface, so they go in that
  // order. The painter needs an explicit reset because members are destroyed only after this body.
  // The null checks cover an open() that stopped early.
  ~Painter() override {
    painter.reset();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  // Brightness 0-255 (the red channel) of output pixel (x, y).
  int brightness(int x, int y) const {
    // The pitch is in bytes, so the row is found on a byte pointer before it is read as 32-bit
    // pixels.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    return static_cast<int>((reinterpret_cast<const std::uint32_t*>(row)[x] >> 16) & 0xFF);
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<ScreenPainter> painter;
  std::unique_ptr<VideoMemory> video;
};

TEST_F(Painter, EveryPixelRowCoversTheSameHeightAt4Point8Times) {
  // 200 rows on 960: 4.8 output rows each. One white row in every four, so that each white
  // row's light can be summed without its neighbours'. Plain nearest-neighbour would give the
  // rows 4 or 5 output rows of light, 20% apart.
  open(1600, 960);
  for (int y = 0; y < 200; y += 4) video->fill_pixels(static_cast<std::size_t>(y) * 320, 15, 320);
  video->touch();
  ASSERT_TRUE(painter->paint(*video, 0)) << SDL_GetError();
  EXPECT_EQ(brightness(100, 480), 0) << "the bars beside the 1280 x 960 picture stay black";
  // Row 0 is left out because its margin would start at output row -2, outside the surface.
  for (int y = 4; y < 196; y += 4) {
    // Row 4 covers output rows 19.2 to 24, so 17 to 26 are summed. The next white row starts at
    // 38.4, well clear of the margin.
    const int first = y * 48 / 10 - 2, last = (y + 1) * 48 / 10 + 2;  // the row and its margins
    int light = 0;
    for (int out = first; out <= last; ++out) light += brightness(800, out);
    // A row given only 4 output rows of light would miss by 0.8 and fail.
    EXPECT_NEAR(light / 255.0, 4.8, 0.25) << "pixel row " << y;
  }
}

TEST_F(Painter, PaintsAgainOnlyWhenTheScreenChangedOrABlinkTurned) {
  open(640, 480);
  ASSERT_TRUE(painter->needs_paint(*video, 0));  // the first frame
  ASSERT_TRUE(painter->paint(*video, 0));
  EXPECT_FALSE(painter->needs_paint(*video, 1000));
  video->set_pixel(0, 15);
  video->touch();
  EXPECT_TRUE(painter->needs_paint(*video, 1000));
  ASSERT_TRUE(painter->paint(*video, 1000));
  // Nothing in video memory has changed since the last paint, so only this call can make another
  // one due.
  painter->invalidate();
  EXPECT_TRUE(painter->needs_paint(*video, 1000));

  // A text screen with nothing that blinks (no blink attribute, the cursor off the grid) is
  // drawn once; one with a blinking cell again when its phase turns.
  for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) video->set_text_byte(i + 1, 0x07);
  video->set_text_cursor(1, 81);
  video->set_mode(DisplayMode::text);
  video->touch();
  ASSERT_TRUE(painter->paint(*video, 1000));
  EXPECT_FALSE(painter->needs_paint(*video, 1250));
  // Byte 1 is the first cell's attribute, and 0x87 adds the blink bit to 0x07.
  video->set_text_byte(1, 0x87);
  video->touch();
  ASSERT_TRUE(painter->paint(*video, 1000));
  // 1100 falls in the same blink phase as the paint at 1000, and 1250 in the other one.
  EXPECT_FALSE(painter->needs_paint(*video, 1100));
  EXPECT_TRUE(painter->needs_paint(*video, 1250));
}

}  // namespace
}  // namespace quorvex::sdl
