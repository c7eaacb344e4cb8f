/*
 * Feeds hand-built SDL events straight to WindowControls::handle, without SDL's event queue, and
 * checks where their effects show. Keys meant for the game come back as entries in the presses
 * vector the test passes in, while screenshots are judged by the files written, the window title
 * and stderr. The fixture gives each test a hidden window, a temporary folder and a screen filled
 * with a known pattern. Saved pictures are compared byte for byte with a fresh encoding of the
 * expected screen, so they hold only while the encoder gives equal output for equal input.
 */
#include "hosts/sdl/window_controls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "devices/files/screen_dump.h"

namespace quorvex::sdl {
namespace {

namespace fs = std::filesystem;

class WindowControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("Quorvex", 0, 0, 800, 500, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // mkdtemp writes the folder's final name over the six X characters in place, so the template
    // has to be a mutable string.
    std::string t = (fs::temp_directory_path() / "quorvex-controls-XXXXXX").string();
    dir = ::mkdtemp(t.data());
    video.set_mode(DisplayMode::graphics);
    for (std::size_t i = 0; i < VideoMemory::visible_size; ++i) {
      // 251 does not divide the row length of 320, so neighbouring rows differ: pixel 0 gets 0 and
      // pixel 320, just below it, gets 69. A picture shifted by a row would not match.
      video.set_pixel(i, static_cast<std::uint8_t>(i % 251));
    }
  }
  void TearDown() override {
    fs::remove_all(dir);
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  static SDL_Event key(SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    return e;
  }
  // The iterator throws when the folder does not exist, so call this only after a screenshot has
  // been saved. Directory order is unspecified, hence the sort.
  std::vector<fs::path> shots() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir / "shots")) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  static std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  SDL_Window* window = nullptr;
  fs::path dir;
  VideoMemory video;
};

TEST_F(WindowControlsTest, PrintScreenAndF12SaveTheScreenAndNeverReachTheGame) {
  ControlOptions options;
  options.screenshots = dir / "shots";
  WindowControls controls(window, options);
  std::vector<KeyPress> presses;
  EXPECT_EQ(controls.handle(key(SDL_SCANCODE_PRINTSCREEN), video, presses),
            WindowControls::Taken::yes);
  EXPECT_EQ(controls.handle(key(SDL_SCANCODE_F12, KMOD_LCTRL), video, presses),
            WindowControls::Taken::yes);
  // A held key's repeats take no more pictures.
  controls.handle(key(SDL_SCANCODE_F12, KMOD_NONE, true), video, presses);
  EXPECT_TRUE(presses.empty());
  const std::vector<fs::path> saved = shots();
  ASSERT_EQ(saved.size(), 2u);
  const std::vector<std::uint8_t> want = encode_png(rgb_image(video));
  for (const fs::path& p : saved) EXPECT_EQ(read_bytes(p), want) << p;
  const std::string title = SDL_GetWindowTitle(window);
  // The list is sorted by name, which need not be the order of saving, so either file may be the
  // one named last in the title.
  EXPECT_TRUE(title == "saved " + saved[0].filename().string() ||
              title == "saved " + saved[1].filename().string())
      << title;

  // With Shift, the window's 4:3 picture at its size: 800 x 500 shows it 667 x 500.
  controls.handle(key(SDL_SCANCODE_F12, KMOD_RSHIFT), video, presses);
  std::vector<fs::path> now = shots();
  ASSERT_EQ(now.size(), 3u);
  // The new file is found by its absence from the earlier list, since its name may sort anywhere.
  const auto added = std::find_if(now.begin(), now.end(), [&](const fs::path& p) {
    return std::find(saved.begin(), saved.end(), p) == saved.end();
  });
  ASSERT_NE(added, now.end());
  const std::vector<std::uint8_t> png = read_bytes(*added);
  ASSERT_GE(png.size(), 24u);
  // A PNG has an 8-byte signature, then the header chunk's 4-byte length and 4-byte type, so the
  // width starts at byte 16 and the height at byte 20, most significant byte first. Bytes 0, 0, 2,
  // 155 give 2 * 256 + 155 = 667.
  const auto be32 = [&](std::size_t at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 667);
  EXPECT_EQ(be32(20), 500);
  EXPECT_TRUE(presses.empty());
}

TEST_F(WindowControlsTest, F12SavesTheGamesScreenAndShiftF12ThePictureShownAheadOfIt) {
  // A network game's round: the window shows a copy ahead of the game's screen.
  VideoMemory ahead;
  ahead.set_mode(DisplayMode::graphics);
  // Pixel 1607 holds 1607 % 251 = 101 in the other screen, so the two differ here as nearly
  // everywhere else.
  ahead.set_pixel(5 * 320 + 7, 9);
  ahead.set_palette(9, {63, 0, 0});
  ControlOptions options;
  options.screenshots = dir / "shots";
  WindowControls controls(window, options);
  std::vector<KeyPress> presses;
  controls.handle(key(SDL_SCANCODE_F12), video, ahead, presses);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(read_bytes(shots()[0]), encode_png(rgb_image(video)));
  const fs::path first = shots()[0];
  controls.handle(key(SDL_SCANCODE_F12, KMOD_LSHIFT), video, ahead, presses);
  std::vector<fs::path> now = shots();
  ASSERT_EQ(now.size(), 2u);
  const fs::path added = now[0] == first ? now[1] : now[0];
  EXPECT_EQ(read_bytes(added), encode_png(shown_picture(ahead, 800, 500)));
  // Guards the check above: were both pictures alike, it would pass whichever screen had been
  // saved.
  EXPECT_NE(read_bytes(added), encode_png(shown_picture(video, 800, 500)));
}

TEST_F(WindowControlsTest, AFolderThatCannotBeWrittenIsSaidAndTheGameGoesOn) {
  // The temporary stream closes at the end of this statement, so a plain file stands in the path
  // before the key arrives.
  std::ofstream(dir / "shots") << "a file where the folder should be";
  ControlOptions options;
  options.screenshots = dir / "shots" / "deeper";
  WindowControls controls(window, options);
  std::vector<KeyPress> presses;
  testing::internal::CaptureStderr();
  controls.handle(key(SDL_SCANCODE_PRINTSCREEN), video, presses);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string why =
      "cannot save a screenshot in " + (dir / "shots" / "deeper").string() + ": Not a directory";
  EXPECT_EQ(said, "quorvex: " + why + "\n");
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), why);
  // The keys go on working.
  controls.handle(key(SDL_SCANCODE_D), video, presses);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].entry, "d");
  // Two seconds later the title is the game's again.
  controls.update_title(SDL_GetTicks64() + 2001);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), "Quorvex");
}

TEST_F(WindowControlsTest, FocusLossReleasesAHeldKey) {
  WindowControls controls(window, {});
  std::vector<KeyPress> presses;
  controls.handle(key(SDL_SCANCODE_RIGHT), video, presses);
  controls.handle(key(SDL_SCANCODE_RIGHT, KMOD_NONE, true), video, presses);
  // Before the focus is lost, the press and its repeat each add an entry.
  ASSERT_EQ(presses.size(), 2u);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // The event is not taken, yet handling it still ends the hold on the key.
  EXPECT_EQ(controls.handle(focus, video, presses), WindowControls::Taken::no);
  // The repeats of the key, held on in another window as far as we know, queue nothing.
  for (int i = 0; i < 5; ++i)
    controls.handle(key(SDL_SCANCODE_RIGHT, KMOD_NONE, true), video, presses);
  EXPECT_EQ(presses.size(), 2u);
}

}  // namespace
}  // namespace quorvex::sdl
