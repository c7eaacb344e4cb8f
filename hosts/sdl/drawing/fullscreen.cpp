#include "hosts/sdl/drawing/fullscreen.h"

#include "hosts/sdl/waiting/x11_include.h"
#if defined(QUORVEX_HAVE_X11)
#include <X11/Xatom.h>
#endif

namespace quorvex::sdl {

namespace {

#if defined(QUORVEX_HAVE_X11)
// The window a property of `window` names, or 0.
::Window window_property(::Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window found = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    found = *reinterpret_cast<::Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return found;
}

bool supports(::Display* display, ::Window root, Atom wanted) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}
#endif

}  // namespace

bool window_manager_does_fullscreen(SDL_Window* window) {
#if defined(QUORVEX_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  ::Display* display = info.info.x11.display;
  const ::Window root = DefaultRootWindow(display);
  // A window manager that runs names a window of its own on the root, which names itself
  // again; a stale name left by one that has gone does not.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const ::Window wm = window_property(display, root, check);
  if (wm == 0) return false;
  // The window named may be gone: its property read then fails with an X error, which
  // SDL's handler (and ours, x11_errors) lets pass.
  if (window_property(display, wm, check) != wm) return false;
  return supports(display, root, XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
#else
  (void)window;
  return true;
#endif
}

bool WindowFullscreen::active() const {
  return own_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool WindowFullscreen::set(bool on) {
  if (on == active()) return true;
  if (!on) {
    if (!own_) return SDL_SetWindowFullscreen(window_, 0) == 0;
    own_ = false;
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    return true;
  }
  if (window_manager_does_fullscreen(window_)) {
    return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  }
  SDL_Rect display{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (index < 0 || SDL_GetDisplayBounds(index, &display) != 0) return false;
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  own_ = true;
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
  SDL_RaiseWindow(window_);
  return true;
}

}  // namespace quorvex::sdl
