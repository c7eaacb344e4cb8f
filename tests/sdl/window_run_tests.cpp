// Whole runs of the real host (SDL's dummy video driver) for what the window does beside the
// game: screenshots taken while the game runs, and the bell.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "devices/files/screen_dump.h"
#include "hosts/sdl/sdl_run.h"
#include "platform/machine.h"
#include "platform/waits.h"

namespace quorvex::sdl {
namespace {

namespace fs = std::filesystem;

// Runs the host through run_with with a small game of its own and an each_pass hook, then checks
// what the run left behind. In the screenshot run the two sides meet through stage: the game sets
// 1 once its picture is drawn and encoded, the hook then pushes the keys, and 2 makes the hook
// push SDL_QUIT. In the bell run the game pushes SDL_QUIT itself. Neither game returns, so a run
// ends only through that event.
void push(Uint32 type, SDL_Scancode code = SDL_SCANCODE_UNKNOWN, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

class WindowRun : public testing::Test {
 protected:
  void SetUp() override {
    // The last 0 leaves a driver already named in the environment in place.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string t = (fs::temp_directory_path() / "quorvex-run-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(WindowRun, PrintScreenSavesTheScreenAsItsDumpShowsItAndLeavesTheKeyboardQueueAsItWas) {
  SdlOptions options;
  options.screenshot_dir = dir;
  options.renderer = RendererChoice::surface;
  std::atomic<int> stage{0};
  std::vector<std::uint8_t> expected;
  // A value the check cannot accept, so a run that never gets to read the queue fails.
  std::size_t queued_after = 99;
  RunHooks hooks;
  // pushed lives in the lambda itself, hence mutable: the keys go out once, though stage may stay
  // 1 for many passes.
  hooks.each_pass = [&, pushed = false]() mutable {
    if (stage == 1 && !pushed) {
      push(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN);
      push(SDL_KEYUP, SDL_SCANCODE_PRINTSCREEN);
      push(SDL_KEYDOWN, SDL_SCANCODE_F12);
      push(SDL_KEYUP, SDL_SCANCODE_F12);
      pushed = true;
    }
    if (stage == 2) push(SDL_QUIT);
  };
  const int status = run_with(
      options,
      [&](Machine& m) {
        m.screen().set_graphics_mode();
        for (int i = 0; i < 200; ++i) m.screen().draw_line(0, i, 319, 199 - i, i);
        // Encoded before stage becomes 1, and nothing is drawn afterwards, so both shots must
        // match it.
        expected = encode_png(rgb_image(m.video()));
        stage = 1;
        // A second and a half of the game's time, reading no keys, for both shots.
        wait_seconds(m, 1.5f);
        queued_after = m.keyboard().size();
        stage = 2;
        for (;;) {
          (void)m.clock().clock_seconds();
          m.clock().idle();
        }
      },
      hooks);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(queued_after, 0u);
  std::vector<fs::path> shots;
  for (const auto& entry : fs::directory_iterator(dir)) shots.push_back(entry.path());
  // Two shots need two names. It is an ASSERT because the loop below would pass on an empty
  // folder.
  ASSERT_EQ(shots.size(), 2u);
  for (const fs::path& shot : shots) {
    std::ifstream in(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, expected) << shot;
  }
}

TEST_F(WindowRun, TheBellOpensNoAudioDeviceUntilASevenIsPrinted) {
  SdlOptions options;
  options.renderer = RendererChoice::surface;
  // Both start as the opposite of what is expected, so values never read fail.
  Uint32 audio_before = 1, audio_after = 0;
  RunHooks hooks;
  hooks.each_pass = [] {};
  const int status = run_with(
      options,
      [&](Machine& m) {
        m.text().print_line("no bell here");
        wait_seconds(m, 0.1f);
        audio_before = SDL_WasInit(SDL_INIT_AUDIO);
        m.text().print_line("ring \a");
        // Read straight after the print with no wait: the device must be open by the time
        // print_line returns.
        audio_after = SDL_WasInit(SDL_INIT_AUDIO);
        push(SDL_QUIT);
        for (;;) {
          (void)m.clock().clock_seconds();
          m.clock().idle();
        }
      },
      hooks);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(audio_before, 0u);
  EXPECT_NE(audio_after, 0u);
}

}  // namespace
}  // namespace quorvex::sdl
