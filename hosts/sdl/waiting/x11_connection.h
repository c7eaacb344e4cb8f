#pragma once
// The X connection of a window, for a host that sleeps in poll() on it. Apart from the rest, since
// the X headers' macros (KeyPress, None, Status...) would clash with ours.

#include <SDL.h>

namespace quorvex::sdl {

struct X11Connection {
  int fd = -1;  // -1: the window is no X11 one (Wayland, the dummy driver), or no X headers
  void* display = nullptr;
  // Whether Xlib holds events it has read off the connection already, which poll() on it
  // would not see again. Asks nothing of the server.
  bool events_queued() const;
  // Whether the connection has something to read now; one poll() that does not wait.
  bool readable() const;
  // Resets the screen saver's clock, as SDL's pump does every 30 s while it is disabled.
  void reset_screensaver() const;
};

// The X11 connection the window's events arrive on.
X11Connection x11_connection(SDL_Window* window);

// Sends rectangles of a window's surface to the X server as plain image requests, written out
// and not waited for: one write a frame. SDL's own update sends through shared memory and then
// waits for the server's answer (it may write the memory again only once the server has read
// it), a round trip of five calls for a worm's two pixels. A plain request carries its pixels
// and leaves the memory free at once; it costs a copy, so it pays only for small changes.
class X11ImageSender {
 public:
  // Nothing is sent (available() is false) where the window is no X11 one.
  explicit X11ImageSender(SDL_Window* window);
  ~X11ImageSender();
  X11ImageSender(const X11ImageSender&) = delete;
  X11ImageSender& operator=(const X11ImageSender&) = delete;

  bool available() const { return gc_ != nullptr; }
  // Sends the rectangles of `surface` (the window's, in its size) to the window; false, having
  // sent nothing, when its pixels are not the window's format.
  bool send(const SDL_Surface& surface, const SDL_Rect* rects, int count);

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  int depth_ = 0;
  unsigned long masks_[3] = {0, 0, 0};
};

}  // namespace quorvex::sdl
