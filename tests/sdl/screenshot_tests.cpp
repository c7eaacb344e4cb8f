/*
 * Checks where screenshots go, what picture they hold and how the result is told. The picture
 * comes from screen_picture or shown_picture, save_screenshot writes it as a PNG under a name made
 * from the given time, and TitleMessage shows a message for a while. Files are written in a
 * ScratchDir, which removes itself, and the time is passed in, so names are known beforehand.
 */
#include "hosts/sdl/drawing/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/files/screen_dump.h"
#include "hosts/sdl/drawing/display.h"

namespace quorvex::sdl {
namespace {

namespace fs = std::filesystem;

struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string t = (fs::temp_directory_path() / "quorvex-shots-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
};

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::tm moment() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0, so 11 becomes the 12 in file names. The one-digit hour, minute and second
  // show that the parts are padded to 04-05-06.
  t.tm_mon = 11;
  t.tm_mday = 25;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  return t;
}

TEST(UserDirs, ThePicturesDirectoryIsReadAsTheDesktopWritesIt) {
  const fs::path home = "/home/ada";
  // The last valid line wins, leading blanks and a carriage return are accepted, and $HOME/ alone
  // means the home directory itself. An unquoted value, a relative path or a commented line gives
  // an empty path.
  const struct {
    const char* text;
    fs::path want;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
      {"  XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\r\n", home / "B"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", home},
      {"XDG_PICTURES_DIR=$HOME/Unquoted\n", {}},
      {"XDG_PICTURES_DIR=\"relative/path\"\n", {}},
      {"#XDG_PICTURES_DIR=\"$HOME/Commented\"\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pictures_dir_from_user_dirs(c.text, home), c.want) << c.text;
  }
}

TEST(UserDirs, ScreenshotsGoToQuorvexInThePicturesDirectoryOrWhereChosen) {
  ScratchDir home;
  const char* old_home = std::getenv("HOME");
  // Copied at once, because setenv may invalidate the pointer from getenv.
  const std::string saved_home = old_home != nullptr ? old_home : "";
  setenv("HOME", home.path.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(screenshot_directory({}), home.path / "Pictures" / "Quorvex");
  fs::create_directories(home.path / ".config");
  std::ofstream(home.path / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  EXPECT_EQ(screenshot_directory({}), home.path / "Fotos" / "Quorvex");
  EXPECT_EQ(screenshot_directory("/elsewhere"), fs::path("/elsewhere"));
  setenv("HOME", saved_home.c_str(), 1);
}

TEST(Screenshot, TheGraphicsScreenIsSavedAsItsDumpShowsIt) {
  VideoMemory video;
  video.set_mode(DisplayMode::graphics);
  for (std::size_t i = 0; i < VideoMemory::visible_size; ++i) {
    // Since 7 is odd, i * 7 % 256 goes through all 256 values in any 256 consecutive pixels, and
    // the palette below gives each a colour of its own, so a wrong index shows.
    video.set_pixel(i, static_cast<std::uint8_t>(i * 7 % 256));
  }
  for (std::size_t e = 0; e < 256; ++e) {
    video.set_palette(e, {static_cast<std::uint8_t>(e % 64), static_cast<std::uint8_t>(63 - e % 64),
                          static_cast<std::uint8_t>(e / 4)});
  }
  const RgbImage picture = screen_picture(video);
  const RgbImage dump = rgb_image(video);
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  EXPECT_EQ(picture.rgb, dump.rgb);

  ScratchDir dir;
  const SavedShot shot = save_screenshot(picture, dir.path / "Quorvex", moment());
  ASSERT_EQ(shot.error, "");
  EXPECT_EQ(shot.path, dir.path / "Quorvex" / "quorvex-2026-12-25_04-05-06.png");
  EXPECT_EQ(read_bytes(shot.path), encode_png(dump));
  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "Quorvex"), {}), 1);
}

TEST(Screenshot, TheTextScreenIsSavedAt720By400AndTheShownPictureAt4By3) {
  VideoMemory video;
  video.set_mode(DisplayMode::text);
  video.set_text_byte(0, 'Q');
  // 0x1F is white (15) on blue (1): the high digit is the background.
  video.set_text_byte(1, 0x1F);
  const RgbImage text = screen_picture(video);
  EXPECT_EQ(text.width, kTextPixelWidth);
  EXPECT_EQ(text.height, kTextPixelHeight);
  // The cell's blue background shows around the letter.
  EXPECT_EQ(text.rgb[0], 0);
  EXPECT_EQ(text.rgb[2], 0xAA);

  // A window wider than 4:3 shows the picture in the middle at its height.
  const RgbImage shown = shown_picture(video, 1920, 960);
  EXPECT_EQ(shown.width, 1280);
  EXPECT_EQ(shown.height, 960);
  EXPECT_EQ(shown.rgb[2], 0xAA);
}

TEST(Screenshot, ASecondShotInTheSameSecondTakesTheNextNameAndNoFileIsOverwritten) {
  ScratchDir dir;
  RgbImage tiny{1, 1, {1, 2, 3}};
  std::ofstream(dir.path / "quorvex-2026-12-25_04-05-06.png") << "mine";
  // Both shots get the same time, and the plain name is already taken by another file, so they
  // move on to -2 and -3.
  const SavedShot first = save_screenshot(tiny, dir.path, moment());
  const SavedShot second = save_screenshot(tiny, dir.path, moment());
  EXPECT_EQ(first.path.filename(), "quorvex-2026-12-25_04-05-06-2.png");
  EXPECT_EQ(second.path.filename(), "quorvex-2026-12-25_04-05-06-3.png");
  EXPECT_EQ(read_bytes(dir.path / "quorvex-2026-12-25_04-05-06.png"),
            (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(Screenshot, AFolderThatCannotBeMadeIsSaidWithItsReason) {
  ScratchDir dir;
  // A plain file stands where a parent directory is needed, which fails for any user, unlike a
  // missing permission.
  std::ofstream(dir.path / "a-file") << "x";
  const SavedShot shot =
      save_screenshot({1, 1, {0, 0, 0}}, dir.path / "a-file" / "Quorvex", moment());
  EXPECT_TRUE(shot.path.empty());
  EXPECT_EQ(shot.error, "cannot save a screenshot in " +
                            (dir.path / "a-file" / "Quorvex").string() + ": Not a directory");
  EXPECT_EQ(save_screenshot({1, 1, {0, 0, 0}}, {}, moment()).error,
            "cannot save a screenshot in : no folder for pictures (HOME is not set)");
}

TEST(Screenshot, TheTitleSaysWhatWasSavedForTwoSeconds) {
  TitleMessage title("Quorvex");
  EXPECT_EQ(title.title_change(0), std::nullopt);
  EXPECT_EQ(title.ms_to_change(0), -1);
  title.show("saved quorvex-1.png", 1000);
  EXPECT_EQ(title.title_change(1000), "saved quorvex-1.png");
  // A title is handed out once; later calls give nothing until it changes again.
  EXPECT_EQ(title.title_change(1500), std::nullopt);
  // Shown at 1000 for 2000 ms, the message ends at 3000, so 1500 ms remain. The -1 before and
  // after it means that no change is due.
  EXPECT_EQ(title.ms_to_change(1500), 1500);
  EXPECT_EQ(title.title_change(3000), "Quorvex");
  EXPECT_EQ(title.ms_to_change(3000), -1);
}

}  // namespace
}  // namespace quorvex::sdl
