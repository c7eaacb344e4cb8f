/*
 * Finds the X connection behind an SDL window through SDL's window-system info, and tells whether
 * Xlib already holds events from it.
 */
#include "hosts/sdl/x11_connection.h"

#include "hosts/sdl/x11_include.h"

namespace quorvex::sdl {

X11Connection x11_connection(SDL_Window* window) {
#if defined(QUORVEX_HAVE_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version and fails if it was not filled in.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return {};
  }
  return {ConnectionNumber(info.info.x11.display), info.info.x11.display};
#else
  (void)window;
  return {};
#endif
}

bool X11Connection::events_queued() const {
#if defined(QUORVEX_HAVE_X11)
  return display != nullptr && XEventsQueued(static_cast<Display*>(display), QueuedAlready) > 0;
#else
  return false;
#endif
}

}  // namespace quorvex::sdl
