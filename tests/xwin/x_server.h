#pragma once
// A virtual X server (Xvfb) of a test's own, on the first free display, and what a person and
// a window manager do to a window on it: look at it, type at it, close it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib's own names (Window, Display) would clash with ours; its ids are plain numbers.
struct _XDisplay;

namespace quorvex::xwin {

class ChildProcess;

using XWindowId = unsigned long;

// What a window showed: 8-bit red, green and blue per pixel, row after row.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};

// Writes the screenshot as a binary PPM, for a person to look at when a test fails.
void write_ppm(const Screenshot& shot, const std::string& path);

class XServer {
 public:
  // Starts Xvfb with one screen of width x height and connects to it; throws
  // std::runtime_error with Xvfb's words when it does not come up.
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }

  // A viewable top-level window with this title (or this title, " - " and its state), when
  // there is one.
  std::optional<XWindowId> find_window(const std::string& title);
  std::string window_title(XWindowId window);
  // The window's contents; none when the window is gone.
  std::optional<Screenshot> shoot(XWindowId window);
  // The close request a window manager sends when its close button is pressed: a
  // WM_DELETE_WINDOW client message. False when the window does not take it or is gone.
  bool request_close(XWindowId window);
  // Types the keys (xdotool's names: Return, Up, d, space) at the window as a person does:
  // it gets the input focus and the keys come through the X server's test extension, pressed
  // and released one after another. False when the window is gone or xdotool failed.
  bool type_keys(XWindowId window, const std::vector<std::string>& keys);

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  _XDisplay* display_ = nullptr;
};

}  // namespace quorvex::xwin
