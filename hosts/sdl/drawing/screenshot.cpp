/*
 * Turns the video memory into an RGB picture, either pixel for pixel or scaled as the window shows
 * it, and saves it as a PNG under a name not yet taken. Both kinds of picture start from
 * source_pixels() and end in from_argb(). save_screenshot() encodes first, writes a temporary file
 * in the target folder, then links it to its final name. Separate from that, TitleMessage works
 * out from the caller's clock which title the window should have and when to ask again.
 */
#include "hosts/sdl/drawing/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "hosts/common/settings.h"
#include "hosts/sdl/drawing/display.h"
#include "hosts/sdl/drawing/sharp_scaler.h"

namespace quorvex::sdl {

namespace {

// Drops alpha and stores red, green, blue: 0xFF102030 becomes the bytes 10 20 30 in hex. The argb
// vector must hold no more than width x height pixels, as its size drives the loop.
RgbImage from_argb(const std::vector<std::uint32_t>& argb, int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    image.rgb[i * 3] = static_cast<std::uint8_t>(argb[i] >> 16);
    image.rgb[i * 3 + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
    image.rgb[i * 3 + 2] = static_cast<std::uint8_t>(argb[i]);
  }
  return image;
}

struct Source {
  std::vector<std::uint32_t> pixels;
  int width, height;
};

// Text mode passes true for both blink phases, so a shot does not depend on the moment it was
// taken.
Source source_pixels(const VideoMemory& video) {
  if (video.mode() == DisplayMode::text) {
    Source s{std::vector<std::uint32_t>(std::size_t{kTextPixelWidth} * kTextPixelHeight),
             kTextPixelWidth, kTextPixelHeight};
    render_text(video, true, true, s.pixels.data());
    return s;
  }
  Source s{std::vector<std::uint32_t>(VideoMemory::visible_size), VideoMemory::width,
           VideoMemory::height};
  render_graphics(video, s.pixels.data());
  return s;
}

std::string system_reason(int error) { return std::generic_category().message(error); }

// Writes all of bytes to fd; false with errno set when the system refused.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write() may take fewer bytes than offered, so the loop goes on from what is done; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool is_screenshot_key(SDL_Scancode code) {
  return code == SDL_SCANCODE_PRINTSCREEN || code == SDL_SCANCODE_F12;
}

// KMOD_SHIFT holds the bits of both Shift keys, so either one is enough.
bool wants_shown_picture(std::uint16_t mod) { return (mod & KMOD_SHIFT) != 0; }

std::filesystem::path pictures_dir_from_user_dirs(std::string_view file_text,
                                                  const std::filesystem::path& home) {
  std::filesystem::path found;
  std::istringstream lines{std::string(file_text)};
  std::string line;
  // The file is shell assignments the user-dirs tools write: a quoted value that starts with
  // $HOME/ or /. Anything else there is not ours to interpret; the last assignment counts.
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    // 17 is the length of "XDG_PICTURES_DIR="; a commented-out line starts with # and fails the
    // comparison.
    if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0) continue;
    std::string value = line.substr(start + 17);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    // The length test keeps a lone quote from passing as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value == "$HOME" || value == "$HOME/") {
      // The desktop's way of saying "no pictures directory": the home itself.
      found = home;
    } else if (value.rfind("$HOME/", 0) == 0) {
      // Skips the six characters of "$HOME/": "$HOME/Bilder" gives Bilder below home.
      found = home / value.substr(6);
    } else if (!value.empty() && value.front() == '/') {
      found = value;
    }
  }
  return found;
}

std::filesystem::path screenshot_directory(const std::filesystem::path& chosen) {
  if (!chosen.empty()) return chosen;
  const char* home_env = std::getenv("HOME");
  if (home_env == nullptr || *home_env == '\0') return {};
  const std::filesystem::path home = home_env;
  const std::filesystem::path config = config_home();
  std::filesystem::path pictures;
  // A file that cannot be opened leaves pictures empty, and the fallback below applies.
  if (std::ifstream in{config / "user-dirs.dirs"}) {
    std::ostringstream text;
    text << in.rdbuf();
    pictures = pictures_dir_from_user_dirs(text.str(), home);
  }
  if (pictures.empty()) pictures = home / "Pictures";
  return pictures / "Quorvex";
}

RgbImage screen_picture(const VideoMemory& video) {
  const Source s = source_pixels(video);
  return from_argb(s.pixels, s.width, s.height);
}

RgbImage shown_picture(const VideoMemory& video, int width, int height) {
  const SDL_Rect box = letterbox(width, height);
  // No room for a picture gives an empty image, before the scaler is set up with sizes it cannot
  // use.
  if (box.w <= 0 || box.h <= 0) return {};
  const Source s = source_pixels(video);
  SharpScaler scaler;
  scaler.configure(s.width, s.height, box.w, box.h);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(box.w) * box.h);
  // Scales the whole box from its own corner rather than its place in the window, which leaves the
  // bars out. Both pitches count pixels, not bytes.
  scaler.scale(s.pixels.data(), s.width, {0, 0, box.w, box.h}, out.data(), box.w);
  return from_argb(out, box.w, box.h);
}

SavedShot save_screenshot(const RgbImage& image, const std::filesystem::path& dir,
                          const std::tm& local_time) {
  const auto failed = [&](const std::string& reason) {
    return SavedShot{{}, "cannot save a screenshot in " + dir.string() + ": " + reason};
  };
  if (dir.empty()) return failed("no folder for pictures (HOME is not set)");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return failed(ec.message());
  std::vector<std::uint8_t> bytes;
  try {
    bytes = encode_png(image);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  }
  // In the target folder itself, since a hard link cannot cross file systems. mkstemp replaces the
  // X's in this string, which then names the file to link and unlink.
  std::string temp = (dir / ".quorvex-shot-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failed(system_reason(errno));
  ::fchmod(fd, 0644);
  const bool written = write_all(fd, bytes);
  // Kept at once, because close() may overwrite errno; the message then gives the write's error if
  // that failed, otherwise close's.
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    return failed(system_reason(written ? errno : write_error));
  }
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local_time);
  SavedShot saved;
  // The first try has no suffix and the second ends in -2. A name already taken moves on to the
  // next number; other errors end the search.
  for (int n = 1; n < 10'000; ++n) {
    const std::string name =
        std::string("quorvex-") + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    // link() never replaces a file that is there, unlike rename().
    if (::link(temp.c_str(), (dir / name).c_str()) == 0) {
      saved.path = dir / name;
      break;
    }
    if (errno != EEXIST) {
      saved = failed(system_reason(errno));
      break;
    }
  }
  // Neither a path nor an error means the loop ran out of numbers.
  if (saved.path.empty() && saved.error.empty())
    saved = failed("every name for this second is taken");
  ::unlink(temp.c_str());
  return saved;
}

void TitleMessage::show(std::string message, std::int64_t now_ms) {
  message_ = std::move(message);
  until_ms_ = now_ms + kShowMilliseconds;
}

// Remembers the title it hands out as shown, so the caller must set it on the window: asking again
// returns nothing until the wanted title differs. A message shown at 1000 ms is wanted up to 2999
// and gives way to the title at 3000.
std::optional<std::string> TitleMessage::title_change(std::int64_t now_ms) {
  const std::string& want = until_ms_ >= 0 && now_ms < until_ms_ ? message_ : title_;
  if (want == shown_) return std::nullopt;
  shown_ = want;
  return shown_;
}

// Returns 0 when the message's time is over, or the title was replaced, and title_change() has not
// yet handed out the current title. With a message shown at 1000 ms, asking at 1500 gives 1500.
std::int64_t TitleMessage::ms_to_change(std::int64_t now_ms) const {
  if (until_ms_ < 0 || now_ms >= until_ms_) return shown_ == title_ ? -1 : 0;
  return until_ms_ - now_ms;
}

}  // namespace quorvex::sdl
