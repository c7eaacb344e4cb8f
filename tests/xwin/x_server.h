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

// Where a window is on the screen and how large.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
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
  int width() const { return width_; }
  int height() const { return height_; }

  // Starts a small window manager (openbox) on the server and waits until it has taken
  // charge; throws std::runtime_error when it does not.
  void start_window_manager();

  // A viewable top-level window with this title (or this title, " - " and its state), when
  // there is one (inside a window manager's frame too).
  // With a process id: only that process's window (by _NET_WM_PID, which SDL sets), where
  // two games share the server.
  std::optional<XWindowId> find_window(const std::string& title, long pid = 0);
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
  // A key pressed and held (down) or let go, at the window that has the focus.
  bool hold_key(const std::string& key, bool down);
  // Asks for the window to be this large, as a person dragging its corner does (through
  // the window manager, when there is one).
  bool resize(XWindowId window, int width, int height);
  // Puts a top-level window (without a window manager) at x, y of the screen.
  bool move(XWindowId window, int x, int y);
  // The window's place on the screen; none when it is gone.
  std::optional<Geometry> geometry(XWindowId window);

 private:
  std::optional<XWindowId> find_in(unsigned long parent, const std::string& title, long pid,
                                   int depth);
  long window_pid(XWindowId window);
  bool run_xdotool(const std::vector<std::string>& arguments);

  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> window_manager_;
  std::string window_manager_home_;
  std::string name_;
  int width_ = 0, height_ = 0;
  _XDisplay* display_ = nullptr;
};

}  // namespace quorvex::xwin
