#pragma once
// Showing the screen where no GPU draws: straight into the window's surface, scaled by our own
// sharp scaler on the CPU, and only where the screen changed. During a round two source pixels
// change per clock tick; redrawing the whole window for them (1280 x 960, some 0.6 ms) at
// every tick is most of what the window would cost, and a GL driver drawing in software
// costs many times that.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/sdl/drawing/display.h"
#include "hosts/sdl/drawing/sharp_scaler.h"
#include "hosts/sdl/waiting/x11_connection.h"

namespace quorvex::sdl {

// Kept from frame to frame so that finding the changes allocates nothing.
struct TileScratch {
  std::vector<char> dirty;
  std::vector<std::size_t> open, still_open;
};

class SurfacePresenter final : public Presenter {
 public:
  // window: where present() shows the screen (none: draw() alone, as the tests use it).
  explicit SurfacePresenter(SDL_Window* window = nullptr) : window_(window), x11_(window) {}
  ~SurfacePresenter() override;
  SurfacePresenter(const SurfacePresenter&) = delete;
  SurfacePresenter& operator=(const SurfacePresenter&) = delete;

  const char* name() const override { return "surface"; }
  bool present(const VideoMemory& video, std::int64_t now_ms) override;

  // Draws into target (32 bits a pixel, 0x..RRGGBB) what differs from what it drew there
  // last, and adds the rectangles it changed to `changed`. Changes are found by comparing the
  // screen's pixels with those drawn last, in tiles merged into rectangles, on the graphics
  // screen only in the rows written since; a new mode, palette, target or target size, or
  // invalidate(), draws everything.
  bool draw(const VideoMemory& video, std::int64_t now_ms, SDL_Surface* target,
            std::vector<SDL_Rect>& changed);

  // Whether draw() can write into a surface of this format.
  static bool drawable_format(const SDL_PixelFormat* format);

 private:
  SDL_Window* window_;
  X11ImageSender x11_;
  SharpScaler scaler_;
  // What was drawn last: the graphics screen's colour indices, or the text screen's pixels.
  std::vector<std::uint8_t> shown_;
  std::vector<std::uint32_t> text_shown_;
  // The graphics screen's palette as pixels, worked out when it was written.
  std::array<std::uint32_t, 256> palette_{};
  std::uint64_t shown_version_ = 0;                  // the screen's version when it was drawn last
  std::array<bool, VideoMemory::height> written_{};  // the rows written since
  bool shown_text_ = false;
  const SDL_Surface* shown_target_ = nullptr;
  int shown_width_ = 0, shown_height_ = 0;
  // Where draw() works when the window's surface has some other format: copied across.
  SDL_Surface* canvas_ = nullptr;
  std::vector<SDL_Rect> changed_;
  std::vector<SDL_Rect> tiles_;  // of the source that changed
  TileScratch scratch_;
};

}  // namespace quorvex::sdl
