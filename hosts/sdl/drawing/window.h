#pragma once
// The window and everything SDL made for it: SDL's video, the window with its icon, the
// presenter that draws it, released in reverse order however the run ends. Also what SDL's
// drivers said when no display would open.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/sdl/drawing/display.h"
#include "hosts/sdl/drawing/presenter_choice.h"

namespace quorvex::sdl {

class Window {
 public:
  // Starts SDL's video and opens the window (hidden until show()), drawn by the presenter
  // `renderer` asks for; on failure says why on stderr and gives nullptr with the exit
  // status in `status` (2). verbose: the presenter's choice and its reason on stderr.
  static std::unique_ptr<Window> open(RendererChoice renderer, bool verbose, int& status);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl_window() const { return window_; }
  void show() { SDL_ShowWindow(window_); }

  // Draws the screen when it changed since the last frame (or a blink phase turned, or the
  // window needs it), no sooner than a frame's time after the last. True when a frame was
  // shown.
  bool present(const VideoMemory& video, std::int64_t now_us);
  // When present() would next show something: now (0), a moment in microseconds, or -1 when
  // nothing is waiting to be shown.
  std::int64_t next_present_us(const VideoMemory& video, std::int64_t now_us) const;

  // The next present() draws the whole screen, whatever changed: the memory shown is another.
  void repaint();

  // Window events that concern drawing. True when the event was one of those and
  // is used up.
  bool handle(const SDL_Event& e);

 private:
  Window() = default;
  std::int64_t ms(std::int64_t us) const { return (us - opened_us_) / 1000; }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  std::int64_t frame_interval_us_ = 16'667;
  std::int64_t opened_us_ = 0;
  std::int64_t next_frame_us_ = 0;
  bool paint_failed_ = false;
};

// SDL's video drivers that show nothing to anybody.
bool is_headless_driver(const char* name);

}  // namespace quorvex::sdl
