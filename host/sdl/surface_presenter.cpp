/*
 * Draws the machine's screen into the window's surface in software and repaints only what changed
 * since the last frame. present() picks the surface to draw on: the window's own where its pixels
 * have the layout argb() writes, otherwise a canvas that is then blitted across. draw() compares
 * the new frame with the copy kept from the last one, scales the differing bands into the
 * letterbox and lists the rectangles it touched. present() passes that list to SDL, so an
 * unchanged frame updates nothing.
 */
#include "host/sdl/surface_presenter.h"

#include <algorithm>

namespace quorvex::sdl {

namespace {

std::uint32_t argb(Rgb666 c) {
  return 0xFF000000u | (std::uint32_t{Rgb666::to_8bit(c.red)} << 16) |
         (std::uint32_t{Rgb666::to_8bit(c.green)} << 8) | Rgb666::to_8bit(c.blue);
}

// The rows from `from` on in which `now` differs from `before`, as one rectangle covering the
// first run of such rows and every column that differs in them; h = 0 when none differs.
SDL_Rect next_band(const std::uint32_t* now, const std::uint32_t* before, int width, int height,
                   int from) {
  // With rows 5 and 6 differing at columns 10 to 20 and 4 to 12, the result is x 4, y 5, w 17, h
  // 2.
  SDL_Rect band{0, 0, 0, 0};
  int left = width, right = -1;
  for (int y = from; y < height; ++y) {
    const std::uint32_t* a = now + static_cast<std::ptrdiff_t>(y) * width;
    const std::uint32_t* b = before + static_cast<std::ptrdiff_t>(y) * width;
    const auto first = std::mismatch(a, a + width, b);
    if (first.first == a + width) {
      if (right >= 0) break;  // the band ends at the first row that did not change
      continue;
    }
    // Needs no lower bound: the mismatch above proves that some column differs.
    int last = width - 1;
    while (a[last] == b[last]) --last;
    if (right < 0) band.y = y;
    band.h = y - band.y + 1;
    left = std::min(left, static_cast<int>(first.first - a));
    right = std::max(right, last);
  }
  if (right < 0) return {0, height, 0, 0};
  band.x = left;
  band.w = right - left + 1;
  return band;
}

}  // namespace

SurfacePresenter::~SurfacePresenter() {
  // Only the canvas is freed here; the window's surface belongs to SDL.
  if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
}

// The alpha mask is not compared, so a format with an unused top byte passes too.
bool SurfacePresenter::drawable_format(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00 &&
         format->Bmask == 0x000000FF;
}

bool SurfacePresenter::draw(const VideoMemory& video, std::int64_t now_ms, SDL_Surface* target,
                            std::vector<SDL_Rect>& changed) {
  const Source frame = render_source(video, now_ms);
  // Stays all zero for text, so palette changes there do not force a full redraw.
  std::array<std::uint32_t, 256> palette{};
  if (!frame.text) {
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = argb(video.shared_palette(i));
  }
  const std::size_t size = static_cast<std::size_t>(frame.width) * frame.height;
  // The size test also keeps next_band from reading past the end of shown_.
  const bool everything = dirty_ || target != shown_target_ || target->w != shown_width_ ||
                          target->h != shown_height_ || frame.text != shown_text_ ||
                          palette != shown_palette_ || shown_.size() != size;
  const SDL_Rect box = letterbox(target->w, target->h);
  scaler_.configure(frame.width, frame.height, box.w, box.h);

  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const int pitch = target->pitch / 4;
  // The scaler works in coordinates relative to the letterbox, so box.x and box.y are added back
  // for the changed list.
  std::uint32_t* origin = static_cast<std::uint32_t*>(target->pixels) +
                          static_cast<std::ptrdiff_t>(box.y) * pitch + box.x;
  if (everything) {
    SDL_FillRect(target, nullptr, 0);
    scaler_.scale(frame.pixels, frame.width, {0, 0, box.w, box.h}, origin, pitch);
    changed.push_back({0, 0, target->w, target->h});
  } else {
    for (int y = 0; y < frame.height;) {
      const SDL_Rect band = next_band(frame.pixels, shown_.data(), frame.width, frame.height, y);
      if (band.h == 0) break;
      const SDL_Rect out = scaler_.output_rect(band);
      scaler_.scale(frame.pixels, frame.width, out, origin, pitch);
      if (out.w > 0 && out.h > 0) changed.push_back({out.x + box.x, out.y + box.y, out.w, out.h});
      y = band.y + band.h;
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  shown_.assign(frame.pixels, frame.pixels + size);
  shown_palette_ = palette;
  shown_text_ = frame.text;
  shown_target_ = target;
  shown_width_ = target->w;
  shown_height_ = target->h;
  commit();
  return true;
}

bool SurfacePresenter::present(const VideoMemory& video, std::int64_t now_ms) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  SDL_Surface* target = surface;
  if (!drawable_format(surface->format)) {
    if (canvas_ == nullptr || canvas_->w != surface->w || canvas_->h != surface->h) {
      if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
      canvas_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (canvas_ == nullptr) return false;
      // A new canvas holds nothing of the last frame, and it may get the freed one's address,
      // which the pointer comparison in draw() would miss.
      invalidate();
    }
    target = canvas_;
  }
  changed_.clear();
  if (!draw(video, now_ms, target, changed_)) return false;
  if (changed_.empty()) return true;
  if (target != surface) {
    // By value, since SDL_BlitSurface writes the clipped rectangle back and changed_ is still
    // needed below.
    for (SDL_Rect r : changed_) {
      if (SDL_BlitSurface(canvas_, &r, surface, &r) != 0) return false;
    }
  }
  return SDL_UpdateWindowSurfaceRects(window_, changed_.data(),
                                      static_cast<int>(changed_.size())) == 0;
}

}  // namespace quorvex::sdl
