#include "hosts/sdl/drawing/window.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devices/files/icon.h"
#include "hosts/sdl/drawing/presenter_choice.h"
#include "hosts/sdl/drawing/surface_presenter.h"
#include "hosts/sdl/waiting/event_wait.h"

namespace quorvex::sdl {

namespace {

// What each display driver said when it would not start, and which of the variables that
// name a display are missing. Leaves SDL's video shut down.
std::string why_no_display() {
  SDL_VideoQuit();
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (is_headless_driver(name)) continue;
    if (SDL_VideoInit(name) == 0) {
      SDL_VideoQuit();  // one opened after all, too late for this run
      continue;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += SDL_GetError();
  }
  if (reasons.empty()) reasons = "SDL has no driver for a display";
  std::string unset;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') continue;
    unset += unset.empty() ? variable : std::string(" and ") + variable;
  }
  if (!unset.empty())
    reasons +=
        " (" + unset + (unset.find(" and ") != std::string::npos ? " are" : " is") + " not set)";
  return reasons;
}

// The shortest time between two presented frames. With vsync the present itself waits for the
// display; the cap then only guards against a vsync that is claimed but not done, and stays a
// little under the refresh period so that it never makes a frame miss its refresh.
std::int64_t frame_interval_us(SDL_Window* window, bool vsync) {
  SDL_DisplayMode mode{};
  int hz = 60;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  const std::int64_t period = 1'000'000 / hz;
  return vsync ? period * 3 / 4 : period;
}

}  // namespace

bool is_headless_driver(const char* name) {
  if (name == nullptr) return true;
  for (const char* headless : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(name, headless) == 0) return true;
  }
  return false;
}

std::unique_ptr<Window> Window::open(RendererChoice renderer, bool verbose, int& status) {
  status = 2;
  // Asked before SDL starts here: the probe is a child process with its own SDL.
  PresenterProbe probe(renderer);
  // A driver named by the user is theirs to choose, the headless ones included; left to
  // itself, SDL falls back to them where no display opens, and the game would run unseen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* asked_driver = std::getenv("SDL_VIDEODRIVER");
  const bool driver_asked = asked_driver != nullptr && *asked_driver != '\0';
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr,
                 driver_asked ? "quorvex: cannot start SDL: %s\n" : "quorvex: no display: %s\n",
                 SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window);
  if (!driver_asked && is_headless_driver(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "quorvex: no display: %s\n", why_no_display().c_str());
    return nullptr;
  }

  PixelSize size{1280, 960};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) size = default_window_size(usable.w, usable.h);
  // Hidden until it can answer: a close clicked while the presenter is still being chosen
  // would wait for all of that.
  Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  // Full screen (--fullscreen) is asked for once the window exists, by the window's controls,
  // which also do it where no window manager would.
  w->window_ = SDL_CreateWindow("Quorvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                size.width, size.height, window_flags);
  if (w->window_ == nullptr) {
    std::fprintf(stderr, "quorvex: cannot open the window: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, 320, 240);
  {
    // The icon the desktop entry shows too, painted by the same code.
    std::vector<std::uint8_t> icon = icon_rgba(64);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4,
                                                                  SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(w->window_, surface);
      SDL_FreeSurface(surface);
    }
  }
  const PresenterChoice choice = probe.result();
  if (verbose) {
    std::fprintf(stderr, "quorvex: drawing with the %s presenter: %s\n",
                 choice.surface ? "surface" : "gpu", choice.why.c_str());
  }
  bool vsync = false;
  if (choice.surface) {
    // Without this SDL backs the window's surface with a texture of its own OpenGL renderer on
    // X11, and the driver's threads draw it again in software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w->presenter_ = std::make_unique<SurfacePresenter>(w->window_);
  } else {
    SDL_Renderer*& r = w->renderer_;
    r = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (r == nullptr) r = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (r == nullptr) r = SDL_CreateRenderer(w->window_, -1, 0);
    if (r == nullptr) {
      std::fprintf(stderr, "quorvex: cannot draw in the window: %s\n", SDL_GetError());
      return nullptr;
    }
    SDL_RendererInfo info{};
    vsync = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    w->presenter_ = std::make_unique<ScreenPainter>(r);
  }
  w->frame_interval_us_ = frame_interval_us(w->window_, vsync);
  w->opened_us_ = EventWait::now_us();
  // Keys are read as positions, never as text: no input method may take them.
  SDL_StopTextInput();
  status = 0;
  return w;
}

Window::~Window() {
  presenter_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

std::int64_t Window::next_present_us(const VideoMemory& video, std::int64_t now_us) const {
  if (presenter_->needs_paint(video, ms(now_us))) return std::max(now_us, next_frame_us_);
  const std::int64_t blink_ms = presenter_->ms_to_next_blink(ms(now_us));
  return blink_ms < 0 ? -1 : now_us + blink_ms * 1000;
}

bool Window::present(const VideoMemory& video, std::int64_t now_us) {
  if (now_us < next_frame_us_ || !presenter_->needs_paint(video, ms(now_us))) return false;
  next_frame_us_ = now_us + frame_interval_us_;
  if (presenter_->present(video, ms(now_us))) return true;
  if (!paint_failed_) {
    paint_failed_ = true;
    std::fprintf(stderr, "quorvex: cannot draw the screen: %s\n", SDL_GetError());
  }
  return false;
}

void Window::repaint() { presenter_->invalidate(); }

bool Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          presenter_->invalidate();
          return true;
        default:
          return false;
      }
    case SDL_RENDER_TARGETS_RESET:
      presenter_->invalidate();
      return true;
    case SDL_RENDER_DEVICE_RESET:
      presenter_->reset_textures();
      return true;
    default:
      return false;
  }
}

}  // namespace quorvex::sdl
