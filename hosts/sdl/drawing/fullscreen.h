#pragma once
// Fullscreen that fills and centres with and without a window manager. SDL asks the window
// manager for fullscreen and, at once, takes the window for the display's size; on a bare X
// server (a kiosk) nobody answers, so the picture would be laid out for the display inside a
// window that never grew, and stay wrong after switching back. Where no window manager
// does fullscreen, the window does it itself: borderless, over the whole display, and back to
// where it was. Apart from the rest, since the X headers' macros would clash with ours.

#include <SDL.h>

namespace quorvex::sdl {

// Whether the window's fullscreen request will be answered: a running X window manager that
// supports _NET_WM_STATE_FULLSCREEN, or any other video driver (SDL's own business there).
bool window_manager_does_fullscreen(SDL_Window* window);

class WindowFullscreen {
 public:
  explicit WindowFullscreen(SDL_Window* window) : window_(window) {}
  bool active() const;
  // Switches to fullscreen or back; false (SDL_GetError says why) when SDL refused.
  bool set(bool on);
  bool toggle() { return set(!active()); }

 private:
  SDL_Window* window_;
  bool own_ = false;     // fullscreen made by moving and sizing the window ourselves
  SDL_Rect windowed_{};  // the window's place before that
};

}  // namespace quorvex::sdl
