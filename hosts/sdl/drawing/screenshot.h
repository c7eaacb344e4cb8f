#pragma once
// Screenshots of the window: Print Screen or F12 saves the screen as a PNG, with Shift the
// window's 4:3 picture as shown, into the user's pictures directory. The keys never reach the
// game (Print Screen put nothing into the PC's keyboard buffer either); a folder that cannot
// be written is said and the game goes on.

#include <SDL.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "devices/files/png_image.h"
#include "platform/video_memory.h"

namespace quorvex::sdl {

// Print Screen and F12, with or without modifiers; with Shift (mod) the shown picture.
bool is_screenshot_key(SDL_Scancode code);
bool wants_shown_picture(std::uint16_t mod);

// XDG_PICTURES_DIR as a user-dirs.dirs file gives it ("$HOME/Pictures" or an absolute
// path, in double quotes), empty when the file names none or names one we cannot read.
std::filesystem::path pictures_dir_from_user_dirs(std::string_view file_text,
                                                  const std::filesystem::path& home);

// Where screenshots go: `chosen` (--screenshot-dir) as given; else Quorvex/ in the user's
// pictures directory: XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else ~/Pictures. Empty when neither HOME nor a chosen folder is known.
std::filesystem::path screenshot_directory(const std::filesystem::path& chosen);

// The screen as it stands in memory: 320 x 200 in graphics mode, the 720 x 400 text screen
// (blinking characters and the cursor drawn as showing).
RgbImage screen_picture(const VideoMemory& video);

// The window's 4:3 picture as it is shown in a drawable of width x height, the bars left out:
// the same sharp scaling as the window's.
RgbImage shown_picture(const VideoMemory& video, int width, int height);

struct SavedShot {
  std::filesystem::path path;  // the file written, when error is empty
  std::string error;           // "cannot save a screenshot in DIR: REASON"
};

// Writes the picture as quorvex-YYYY-MM-DD_HH-MM-SS.png in dir (made when missing), with
// -2, -3, ... before the extension when that name is taken: never over a file that is there.
// The file appears whole or not at all (written under a temporary name, then linked).
SavedShot save_screenshot(const RgbImage& image, const std::filesystem::path& dir,
                          const std::tm& local_time);

// The window title's message after a screenshot: "saved NAME" or the error, for two
// seconds, then the title again.
class TitleMessage {
 public:
  explicit TitleMessage(std::string title) : title_(std::move(title)) {}
  // The message to show from now_ms on.
  void show(std::string message, std::int64_t now_ms);
  // The title to come back to once a message has had its time.
  void set_title(std::string title) { title_ = std::move(title); }
  // The title the window should have at now_ms, when that differs from what was asked last.
  std::optional<std::string> title_change(std::int64_t now_ms);
  // Milliseconds until the title changes back, or -1 when it does not.
  std::int64_t ms_to_change(std::int64_t now_ms) const;

 private:
  static constexpr std::int64_t kShowMilliseconds = 2000;
  std::string title_;
  std::string message_;
  std::int64_t until_ms_ = -1;
  std::string shown_ = title_;
};

}  // namespace quorvex::sdl
