#include "hosts/sdl/waiting/x11_connection.h"

#include <poll.h>

#include "hosts/sdl/waiting/x11_include.h"

#if defined(QUORVEX_HAVE_X11)
// For _XSend and the display lock, last: its macros (min, max...) would clash with anything
// included after it.
#include <X11/Xlibint.h>
#endif

namespace quorvex::sdl {

X11Connection x11_connection(SDL_Window* window) {
#if defined(QUORVEX_HAVE_X11)
  SDL_SysWMinfo info;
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

bool X11Connection::readable() const {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

void X11Connection::reset_screensaver() const {
#if defined(QUORVEX_HAVE_X11)
  if (display == nullptr) return;
  XResetScreenSaver(static_cast<Display*>(display));
  XFlush(static_cast<Display*>(display));
#endif
}

X11ImageSender::X11ImageSender(SDL_Window* window) {
#if defined(QUORVEX_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  // One round trip, once: the visual the window's pixels must match, red, green and blue
  // each in bits of their own as SDL's surface has them (Xvfb's default is DirectColor).
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 ||
      attributes.visual == nullptr ||
      (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
    return;
  }
  display_ = display;
  window_ = info.info.x11.window;
  depth_ = attributes.depth;
  masks_[0] = attributes.visual->red_mask;
  masks_[1] = attributes.visual->green_mask;
  masks_[2] = attributes.visual->blue_mask;
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(display, window_, GCGraphicsExposures, &values);
#else
  (void)window;
#endif
}

X11ImageSender::~X11ImageSender() {
#if defined(QUORVEX_HAVE_X11)
  if (gc_ != nullptr) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
#endif
}

bool X11ImageSender::send(const SDL_Surface& surface, const SDL_Rect* rects, int count) {
#if defined(QUORVEX_HAVE_X11)
  const SDL_PixelFormat& format = *surface.format;
  if (gc_ == nullptr || format.BytesPerPixel != 4 || format.Rmask != masks_[0] ||
      format.Gmask != masks_[1] || format.Bmask != masks_[2]) {
    return false;
  }
  XImage image{};
  image.width = surface.w;
  image.height = surface.h;
  image.format = ZPixmap;
  image.data = static_cast<char*>(surface.pixels);
  image.byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = depth_;
  image.bytes_per_line = surface.pitch;
  image.bits_per_pixel = 32;
  image.red_mask = masks_[0];
  image.green_mask = masks_[1];
  image.blue_mask = masks_[2];
  if (XInitImage(&image) == 0) return false;
  Display* display = static_cast<Display*>(display_);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    XPutImage(display, window_, static_cast<GC>(gc_), &image, r.x, r.y, r.x, r.y,
              static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  // XFlush would go on to read the socket for events until it answers EAGAIN; _XSend, with
  // which Xlib's own extensions send their requests, writes out what is buffered and no more.
  LockDisplay(display);
  _XSend(display, nullptr, 0);
  UnlockDisplay(display);
  return true;
#else
  (void)surface, (void)rects, (void)count;
  return false;
#endif
}

}  // namespace quorvex::sdl
