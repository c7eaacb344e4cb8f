#include "hosts/sdl/drawing/surface_presenter.h"

#include <algorithm>

#include "devices/video/rgb666.h"

namespace quorvex::sdl {

namespace {

// Up to this many bytes of changed pixels a frame go as plain X requests (a round's are a few
// hundred); more go through SDL's shared memory, where a copy would cost more than the wait.
constexpr std::size_t kPlainSendBytes = 64 * 1024;

std::uint32_t argb(Rgb666 c) {
  return 0xFF000000u | (std::uint32_t{to_8_bits(c.red)} << 16) |
         (std::uint32_t{to_8_bits(c.green)} << 8) | to_8_bits(c.blue);
}

// Where `now` differs from `before`, as rectangles of whole tiles: in each row of tiles the
// runs of tiles that differ, a run joined to the one above it when it spans the same columns.
// A melt's blocks, a worm's steps and a blinking cell each become a rectangle of their own
// instead of one band across the rows they share. Only rows for which may_differ(row) holds
// are compared: the graphics screen says which rows were written since the last frame.
// Over 32-bit pixels of the text screen, or the graphics screen's colour indices.
template <typename Pixel, typename RowFilter>
void changed_tiles(const Pixel* now, const Pixel* before, int width, int height, int tile_width,
                   int tile_height, RowFilter may_differ, TileScratch& scratch,
                   std::vector<SDL_Rect>& out) {
  const int columns = (width + tile_width - 1) / tile_width;
  std::vector<char>& dirty = scratch.dirty;
  std::vector<std::size_t>& open = scratch.open;  // rectangles that reach the row above
  std::vector<std::size_t>& still_open = scratch.still_open;
  dirty.assign(static_cast<std::size_t>(columns), 0);
  open.clear();
  for (int ty = 0; ty * tile_height < height; ++ty) {
    const int y = ty * tile_height, y_end = std::min(height, y + tile_height);
    bool any = false;
    for (int row = y; row < y_end; ++row) {
      if (!may_differ(row)) continue;
      const Pixel* a = now + static_cast<std::ptrdiff_t>(row) * width;
      const Pixel* b = before + static_cast<std::ptrdiff_t>(row) * width;
      if (std::equal(a, a + width, b)) continue;
      any = true;
      for (int t = 0; t < columns; ++t) {
        if (dirty[static_cast<std::size_t>(t)]) continue;
        const int x0 = t * tile_width, x1 = std::min(width, x0 + tile_width);
        dirty[static_cast<std::size_t>(t)] = !std::equal(a + x0, a + x1, b + x0);
      }
    }
    if (!any) {
      open.clear();
      continue;
    }
    still_open.clear();
    for (int t = 0; t < columns;) {
      if (!dirty[static_cast<std::size_t>(t)]) {
        ++t;
        continue;
      }
      int end = t;
      while (end < columns && dirty[static_cast<std::size_t>(end)]) ++end;
      const int x = t * tile_width, w = std::min(width, end * tile_width) - x;
      const auto above = std::find_if(
          open.begin(), open.end(), [&](std::size_t i) { return out[i].x == x && out[i].w == w; });
      if (above != open.end()) {
        out[*above].h = y_end - out[*above].y;
        still_open.push_back(*above);
      } else {
        still_open.push_back(out.size());
        out.push_back({x, y, w, y_end - y});
      }
      t = end;
    }
    open.swap(still_open);
    std::fill(dirty.begin(), dirty.end(), 0);
  }
  // Each rectangle down to the pixels in it that differ: a worm's step is one pixel.
  for (SDL_Rect& r : out) {
    int left = r.x + r.w, right = r.x - 1, top = r.y + r.h, bottom = r.y - 1;
    for (int row = r.y; row < r.y + r.h; ++row) {
      const Pixel* a = now + static_cast<std::ptrdiff_t>(row) * width;
      const Pixel* b = before + static_cast<std::ptrdiff_t>(row) * width;
      int x0 = r.x, x1 = r.x + r.w - 1;
      while (x0 <= x1 && a[x0] == b[x0]) ++x0;
      if (x0 > x1) continue;
      while (a[x1] == b[x1]) --x1;
      left = std::min(left, x0);
      right = std::max(right, x1);
      top = std::min(top, row);
      bottom = row;
    }
    r = {left, top, right - left + 1, bottom - top + 1};
  }
}

}  // namespace

SurfacePresenter::~SurfacePresenter() {
  if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
}

bool SurfacePresenter::drawable_format(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00 &&
         format->Bmask == 0x000000FF;
}

bool SurfacePresenter::draw(const VideoMemory& video, std::int64_t now_ms, SDL_Surface* target,
                            std::vector<SDL_Rect>& changed) {
  const bool text = video.mode() == DisplayMode::text;
  // After a frame of the graphics screen, only what was written since can differ from it.
  const bool since_shown = !text && !shown_text_ && !shown_.empty();
  for (int row = 0; row < VideoMemory::height; ++row) {
    written_[static_cast<std::size_t>(row)] =
        !since_shown || video.row_written_since(row, shown_version_);
  }
  const auto written = [&](int row) { return written_[static_cast<std::size_t>(row)]; };
  // The palette is looked up again only when it was written since.
  bool new_palette = false;
  if (!text && (!since_shown || video.palette_written_since(shown_version_))) {
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = argb(video.palette(i));
    new_palette = palette != palette_;
    palette_ = palette;
  }
  const std::size_t size = text ? std::size_t{kTextPixelWidth} * kTextPixelHeight
                                : std::size_t{VideoMemory::visible_size};
  const bool everything = dirty_ || target != shown_target_ || target->w != shown_width_ ||
                          target->h != shown_height_ || text != shown_text_ || new_palette ||
                          shown_.size() != size;
  const SDL_Rect box = letterbox(target->w, target->h);
  const int width = text ? kTextPixelWidth : VideoMemory::width;
  const int height = text ? kTextPixelHeight : VideoMemory::height;
  scaler_.configure(width, height, box.w, box.h);

  // The graphics screen's changes are found in its colour indices, and only the pixels that
  // changed are looked up in the palette: a round changes two pixels a frame.
  tiles_.clear();
  Source frame{pixels_.data(), width, height, text};
  if (!text && !everything) {
    note_graphics_source(video);
    changed_tiles(video.graphics(), shown_.data(), width, height, 8, 8, written, scratch_, tiles_);
    for (const SDL_Rect& tile : tiles_) {
      for (int y = tile.y; y < tile.y + tile.h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * VideoMemory::width;
        for (int x = tile.x; x < tile.x + tile.w; ++x) {
          pixels_[row + static_cast<std::size_t>(x)] =
              palette_[video.pixel(row + static_cast<std::size_t>(x))];
        }
      }
    }
  } else {
    frame = render_source(video, now_ms);
    if (!everything) {
      // Text in its character cells.
      changed_tiles(
          frame.pixels, text_shown_.data(), width, height, 9, 16, [](int) { return true; },
          scratch_, tiles_);
    }
  }

  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const int pitch = target->pitch / 4;
  std::uint32_t* origin = static_cast<std::uint32_t*>(target->pixels) +
                          static_cast<std::ptrdiff_t>(box.y) * pitch + box.x;
  if (everything) {
    // Black bars beside or above and below the picture; the picture covers the rest.
    const SDL_Rect bars[] = {{0, 0, target->w, box.y},
                             {0, box.y + box.h, target->w, target->h - box.y - box.h},
                             {0, box.y, box.x, box.h},
                             {box.x + box.w, box.y, target->w - box.x - box.w, box.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, 0);
    }
    scaler_.scale(frame.pixels, frame.width, {0, 0, box.w, box.h}, origin, pitch);
    changed.push_back({0, 0, target->w, target->h});
  } else {
    for (const SDL_Rect& tile : tiles_) {
      const SDL_Rect out = scaler_.output_rect(tile);
      scaler_.scale(frame.pixels, frame.width, out, origin, pitch);
      if (out.w > 0 && out.h > 0) changed.push_back({out.x + box.x, out.y + box.y, out.w, out.h});
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  if (text) {
    text_shown_.assign(frame.pixels, frame.pixels + size);
    shown_.assign(size, 0);  // only its size counts in text mode
  } else if (everything) {
    shown_.assign(video.graphics(), video.graphics() + size);
  } else {
    for (int row = 0; row < height; ++row) {
      if (!written(row)) continue;
      const std::size_t at = static_cast<std::size_t>(row) * VideoMemory::width;
      std::copy_n(video.graphics() + at, VideoMemory::width, shown_.data() + at);
    }
  }
  shown_version_ = video.version();
  shown_text_ = text;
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
      invalidate();
    }
    target = canvas_;
  }
  changed_.clear();
  if (!draw(video, now_ms, target, changed_)) return false;
  if (changed_.empty()) return true;
  if (target != surface) {
    for (SDL_Rect r : changed_) {
      if (SDL_BlitSurface(canvas_, &r, surface, &r) != 0) return false;
    }
  }
  std::size_t bytes = 0;
  for (const SDL_Rect& r : changed_) bytes += static_cast<std::size_t>(r.w) * r.h * 4;
  if (bytes <= kPlainSendBytes && x11_.available() &&
      x11_.send(*surface, changed_.data(), static_cast<int>(changed_.size()))) {
    return true;
  }
  return SDL_UpdateWindowSurfaceRects(window_, changed_.data(),
                                      static_cast<int>(changed_.size())) == 0;
}

}  // namespace quorvex::sdl
