#include "host/sdl/x11_errors.h"

#if defined(QUORVEX_HAVE_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace quorvex::sdl {

#if defined(QUORVEX_HAVE_X11)

namespace {

XErrorHandler previous_handler = nullptr;

// The program itself sends no X events: a failed SendEvent is SDL's wake-up or its answer to
// a window manager's ping, neither of which matters once the window is gone.
int pass_late_wakeups(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

}  // namespace

void let_late_wakeups_pass() {
  // Before SDL_Init: SDL keeps the handler it finds and puts it back before it closes its
  // connections, which is when a late wake-up's error is read.
  const XErrorHandler before = XSetErrorHandler(pass_late_wakeups);
  if (before != pass_late_wakeups) previous_handler = before;
}

#else

void let_late_wakeups_pass() {}

#endif

}  // namespace quorvex::sdl
