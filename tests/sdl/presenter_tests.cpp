// The window surface with our own scaler shows exactly what the renderer path shows: the same
// screens through both, at two window sizes, compared pixel for pixel after every frame, so
// that drawing only what changed is checked against drawing everything.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/sdl/drawing/display.h"
#include "hosts/sdl/drawing/presenter_choice.h"
#include "hosts/sdl/drawing/surface_presenter.h"
#include "hosts/virtual/virtual_host.h"
#include "match/worm.h"
#include "pictures/melt.h"

namespace quorvex::sdl {
namespace {

// Pixels are 32-bit ARGB so that rgb_at can read one as a whole integer. The caller checks for a
// null result and frees the surface.
SDL_Surface* make_surface(PixelSize size) {
  return SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_ARGB8888);
}

std::uint32_t rgb_at(const SDL_Surface* s, int x, int y) {
  // The pitch is in bytes and may be more than four times the width, so the row is found on a byte
  // pointer before the cast to pixels. The mask drops alpha; only the colours have to agree.
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

// Holds one machine and the two ways of showing it. The renderer path is SDL's software renderer
// drawing into gpu_target, so despite that name its pixels are in ordinary memory and can be read
// back. The surface path writes surface_target directly, and its presenter is kept for the whole
// test, since drawing only changes depends on what it drew before.
class SameLook : public testing::TestWithParam<PixelSize> {
 protected:
  void SetUp() override {
    gpu_target = make_surface(GetParam());
    surface_target = make_surface(GetParam());
    ASSERT_NE(gpu_target, nullptr) << SDL_GetError();
    ASSERT_NE(surface_target, nullptr) << SDL_GetError();
    renderer = SDL_CreateSoftwareRenderer(gpu_target);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    painter = std::make_unique<ScreenPainter>(renderer);
  }
  // Goes in the reverse order of creation: the painter uses the renderer, and the renderer draws
  // into gpu_target. The null checks matter because TearDown runs even when an assertion ended
  // SetUp early.
  void TearDown() override {
    painter.reset();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    for (SDL_Surface* s : {gpu_target, surface_target}) {
      if (s != nullptr) SDL_FreeSurface(s);
    }
  }

  // Both presenters show the machine's screen as it is now; the first pixel that differs.
  void expect_same(const std::string& what, std::int64_t now_ms = 0) {
    const VideoMemory& video = vm->video();
    ASSERT_TRUE(painter->paint(video, now_ms)) << SDL_GetError();
    // SDL may batch render commands; without the flush gpu_target could still hold the frame
    // before.
    SDL_RenderFlush(renderer);
    std::vector<SDL_Rect> changed;
    // surface_target is not cleared between calls, so an area the presenter wrongly leaves out
    // keeps its old pixels and shows up as a difference.
    ASSERT_TRUE(surface.draw(video, now_ms, surface_target, changed)) << SDL_GetError();
    for (int y = 0; y < gpu_target->h; ++y) {
      for (int x = 0; x < gpu_target->w; ++x) {
        const std::uint32_t want = rgb_at(gpu_target, x, y), got = rgb_at(surface_target, x, y);
        if (want != got) {
          std::ostringstream s;
          s << std::hex << what << ": first difference at (" << std::dec << x << ", " << y
            << ") in " << gpu_target->w << " x " << gpu_target->h << ": renderer " << std::hex
            << want << ", surface " << got << std::dec << " (" << changed.size()
            << " rectangles drawn)";
          FAIL() << s.str();
        }
      }
    }
    // A failure returns before this, and only from expect_same: the calling test goes on to its
    // next frame. The count is thus of the comparisons that passed.
    ++frames;
  }

  void random_screen(std::mt19937& random) {
    vm->screen().set_graphics_mode();
    std::vector<std::uint8_t> palette(768);
    // Palette components have six bits, 0 to 63; 768 is three for each of 256 entries, and the
    // 64000 below is 320 x 200 pixels.
    for (auto& c : palette) c = static_cast<std::uint8_t>(random() % 64);
    vm->screen().write_palette(0, palette);
    for (std::int32_t i = 0; i < 64000; ++i)
      vm->screen().write_video_byte(i, static_cast<int>(random()));
  }

  virt::VirtualMachine vm;
  SDL_Surface* gpu_target = nullptr;
  SDL_Surface* surface_target = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<ScreenPainter> painter;
  SurfacePresenter surface;
  int frames = 0;
};

TEST_P(SameLook, RandomPixelsAndPalettesAndTheirChanges) {
  std::mt19937 random(7);
  random_screen(random);
  expect_same("random screen");
  for (int round = 0; round < 4; ++round) {
    for (int n = 0; n < 40; ++n) {
      vm->screen().write_video_byte(static_cast<std::int32_t>(random() % 64000),
                                    static_cast<int>(random()));
    }
    expect_same("40 random pixels changed, round " + std::to_string(round));
  }
  vm->screen().fill_box(0, 0, 319, 0, 200);      // the top row, the scaler's first taps
  vm->screen().fill_box(319, 0, 319, 199, 201);  // the right column, its last
  expect_same("edge rows and columns");
  // Entry 200 colours the top row filled above. No pixel byte changes here, so the presenter has
  // to notice the palette alone.
  const std::uint8_t colour[3] = {63, 0, 31};
  vm->screen().write_palette(200, colour);
  expect_same("one palette entry changed");
}

TEST_P(SameLook, ARoundInProgress) {
  vm->screen().set_graphics_mode();
  vm->screen().fill_box(0, 0, 319, 199, 0);
  vm->screen().fill_box(0, 0, 319, 3, 9);
  vm->screen().fill_box(100, 60, 140, 80, 12);
  const LevelRecord level{"", 40, 100, 280, 100, 2, 6, 40, 44, ""};
  Worms worms;
  place_worms(worms, level);
  expect_same("the round's first frame");
  RoundOutcome outcome{};
  for (int frame = 1; frame <= 60; ++frame) {
    if (frame % 9 == 0) vm->keyboard().push("d");
    if (frame % 7 == 0) vm->keyboard().push(extended_key(75));
    if (play_frame(vm.machine(), worms, outcome)) break;
    // Comparing on each third frame lets the changes of three frames gather into one draw. A full
    // run makes 1 + 20 = 21 comparisons; the check after the loop fails if the round ends too
    // early to reach 10.
    if (frame % 3 == 0) expect_same("frame " + std::to_string(frame));
  }
  EXPECT_GE(frames, 10);
}

TEST_P(SameLook, AMeltInProgress) {
  std::mt19937 random(11);
  random_screen(random);
  vm->screen().fill_box(0, 150, 319, 199, 3);  // so that moving blocks show
  expect_same("before the melt");
  for (int batch = 0; batch < 6; ++batch) {
    melt(vm.machine(), 7, 0);
    expect_same("melt steps " + std::to_string(batch * 7 + 7));
  }
}

TEST_P(SameLook, TheTextScreenWithItsBlinkAndCursor) {
  std::mt19937 random(3);
  for (std::size_t i = 0; i < VideoMemory::text_size; ++i) {
    vm->video().set_text_byte(i, static_cast<std::uint8_t>(random()));
  }
  vm->video().set_text_cursor(12, 40);
  vm->video().set_mode(DisplayMode::text);
  vm->video().touch();
  expect_same("random cells, everything showing", 0);
  // Only the time differs from the call before, not the memory: the presenter must redraw for the
  // blink by the clock.
  expect_same("the cursor off", 130);
  expect_same("blinking characters off", 300);
  vm->text().locate(25, 1);
  vm->text().set_text_colour(14, 1);
  vm->text().print_text("A line typed at the bottom");
  expect_same("a line typed", 300);
  expect_same("everything on again", 500);
}

// At 1280 x 960 a screen pixel becomes 4 x 4.8 output pixels. 1000 x 700 is wider than 4:3, which
// would need only about 933 columns, and gives no whole factor.
INSTANTIATE_TEST_SUITE_P(WindowSizes, SameLook,
                         testing::Values(PixelSize{1280, 960}, PixelSize{1000, 700}),
                         [](const testing::TestParamInfo<PixelSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(SurfacePresenter, DrawsOnlyTheRectanglesAroundWhatChanged) {
  virt::VirtualMachine vm;
  vm->screen().set_graphics_mode();
  SDL_Surface* target = make_surface({1280, 960});
  ASSERT_NE(target, nullptr);
  SurfacePresenter surface;
  std::vector<SDL_Rect> changed;
  ASSERT_TRUE(surface.draw(vm->video(), 0, target, changed));
  ASSERT_EQ(changed.size(), 1u);  // the first draw: everything
  EXPECT_EQ(changed[0].w * changed[0].h, 1280 * 960);

  // Two worms' steps: two pixels far apart, a few output pixels each.
  vm->screen().draw_line(10, 10, 10, 10, 40);
  vm->screen().draw_line(300, 190, 300, 190, 44);
  changed.clear();
  ASSERT_TRUE(surface.draw(vm->video(), 0, target, changed));
  ASSERT_EQ(changed.size(), 2u);
  // A changed pixel covers 4 x 4.8 output pixels; the limit of 42 leaves about one more on each
  // side for the scaler's blending with neighbours.
  for (const SDL_Rect& r : changed) EXPECT_LE(r.w * r.h, 6 * 7) << r.x << ", " << r.y;

  changed.clear();
  ASSERT_TRUE(surface.draw(vm->video(), 0, target, changed));
  EXPECT_TRUE(changed.empty());  // nothing changed, nothing drawn

  surface.invalidate();
  changed.clear();
  ASSERT_TRUE(surface.draw(vm->video(), 0, target, changed));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].w * changed[0].h, 1280 * 960);
  SDL_FreeSurface(target);
}

}  // namespace
}  // namespace quorvex::sdl

namespace quorvex::sdl {
namespace {

TEST(PresenterChoice, TheSurfaceWhereTheRendererWouldDrawInSoftware) {
  struct Case {
    const char* renderer;
    const char* gl;
    bool software;
  };
  // The renderer name "software" settles it; otherwise the GL string has to. One hardware string
  // also contains LLVM, so that word alone must not count, only names such as llvmpipe.
  for (const Case& c :
       {Case{"software", "", true}, Case{"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        Case{"opengles2", "softpipe", true}, Case{"opengl", "Mesa DRI swrast", true},
        Case{"opengl", "Software Rasterizer", true},
        Case{"opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
        Case{"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        Case{"direct3d11", "", false}, Case{"metal", "", false}}) {
    EXPECT_EQ(draws_in_software(c.renderer, c.gl), c.software) << c.renderer << " " << c.gl;
  }
  EXPECT_TRUE(PresenterProbe(RendererChoice::surface).result().surface);
  EXPECT_FALSE(PresenterProbe(RendererChoice::gpu).result().surface);
}

// The probe's child asks SDL and ends: its answer reaches this process, which loads nothing.
TEST(PresenterChoice, AutomaticAsksInAChildProcessAndGetsItsAnswer) {
  // A last argument of 0 leaves a value already in the environment alone. Both are set before the
  // probe is made, so that its child process inherits them.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  const PresenterChoice choice = PresenterProbe(RendererChoice::automatic).result();
  EXPECT_TRUE(choice.surface) << choice.why;
  EXPECT_NE(choice.why.find("software"), std::string::npos) << choice.why;
}

}  // namespace
}  // namespace quorvex::sdl
