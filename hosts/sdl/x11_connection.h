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
};

// The X11 connection the window's events arrive on.
X11Connection x11_connection(SDL_Window* window);

}  // namespace quorvex::sdl
