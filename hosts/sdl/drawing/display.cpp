/*
 * Draws the game's screen into a window through SDL, keeping a 4:3 picture with black bars around
 * it. needs_paint and ms_to_next_blink tell a caller whether the last drawn frame is out of date
 * and when blinking will next change it. A paint renders video memory to a pixel buffer, uploads
 * it to a streaming texture, enlarges that by whole factors into a target texture and fits the
 * result to the output. The drawn_ fields link the two halves: rendering records what the frame
 * showed, and the later checks compare against it.
 */
#include "hosts/sdl/drawing/display.h"

#include <algorithm>
#include <array>

namespace quorvex::sdl {

SDL_Rect letterbox(int output_width, int output_height) {
  SDL_Rect r{0, 0, output_width, output_height};
  if (output_width <= 0 || output_height <= 0) return {0, 0, 0, 0};
  // Cross-multiplied in 64 bits, so the ratio test is exact and cannot overflow. 1920x1080 gives
  // 5760 > 4320: the width becomes 1440, with 240 left at each side. The + 1 here and the + 2
  // below round to the nearest pixel.
  if (std::int64_t{output_width} * 3 > std::int64_t{output_height} * 4) {
    r.w = static_cast<int>((std::int64_t{output_height} * 4 + 1) / 3);
    r.x = (output_width - r.w) / 2;
  } else {
    r.h = static_cast<int>((std::int64_t{output_width} * 3 + 2) / 4);
    r.y = (output_height - r.h) / 2;
  }
  return r;
}

PixelSize default_window_size(int usable_width, int usable_height) {
  constexpr int kWidth = 1280, kHeight = 960;
  // Room for a title bar and a frame, which the usable area does not account for yet.
  constexpr int kDecoration = 48;
  const int width = usable_width;
  const int height = usable_height - kDecoration;
  if (width >= kWidth && height >= kHeight) return {kWidth, kHeight};
  // Whole multiples of 4 x 3, so that the window itself is exactly 4:3.
  const int units = std::max(std::min(width / 4, height / 3), 80);
  // A usable 1366x768 leaves 720 rows, so min(341, 240) = 240 units make 960x720. The floor of 80
  // units keeps at least 320x240, even where the usable area is smaller.
  return {units * 4, units * 3};
}

int prescale_factor(int target, int source) {
  if (source <= 0 || target <= source) return 1;
  // Rounds up, so the enlarged frame is never smaller than its target: 1440 over 320 gives 5, not
  // 4.
  return (target + source - 1) / source;
}

Presenter::Presenter() : pixels_(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight) {}

bool Presenter::needs_paint(const VideoMemory& video, std::int64_t now_ms) const {
  if (dirty_ || video.version() != drawn_version_) return true;
  // The blink state below is left over from the last text frame, so it counts only if that was the
  // latest one drawn.
  if (!drawn_text_mode_) return false;
  return (drawn_text_.has_blinking_characters &&
          characters_visible_at(now_ms) != drawn_characters_visible_) ||
         (drawn_text_.has_cursor && cursor_visible_at(now_ms) != drawn_cursor_visible_);
}

std::int64_t Presenter::ms_to_next_blink(std::int64_t now_ms) const {
  if (!drawn_text_mode_) return -1;
  std::int64_t period = 0;  // the shortest half-period among what blinks
  if (drawn_text_.has_blinking_characters) period = 250;
  // The cursor's shorter period wins; 250 is a multiple of 125, so no character change is missed.
  // At 1030 ms the answer is 125 - 30 = 95.
  if (drawn_text_.has_cursor) period = 125;
  if (period == 0) return -1;
  return period - now_ms % period;
}

Presenter::Source Presenter::render_source(const VideoMemory& video, std::int64_t now_ms) {
  // The version first: whatever the game writes while the frame is read moves it on again,
  // so such a frame is followed by another.
  pending_version_ = video.version();
  drawn_text_mode_ = video.mode() == DisplayMode::text;
  if (drawn_text_mode_) {
    drawn_characters_visible_ = characters_visible_at(now_ms);
    drawn_cursor_visible_ = cursor_visible_at(now_ms);
    drawn_text_ =
        render_text(video, drawn_characters_visible_, drawn_cursor_visible_, pixels_.data());
    // The result points into pixels_, which the next render overwrites.
    return {pixels_.data(), kTextPixelWidth, kTextPixelHeight, true};
  }
  render_graphics(video, pixels_.data());
  return {pixels_.data(), VideoMemory::width, VideoMemory::height, false};
}

ScreenPainter::ScreenPainter(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    max_texture_width_ = info.max_texture_width;
    max_texture_height_ = info.max_texture_height;
  }
  targets_supported_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
}

// The textures belong to the renderer, which must therefore outlive the painter.
ScreenPainter::~ScreenPainter() { ScreenPainter::reset_textures(); }

void ScreenPainter::reset_textures() {
  for (SDL_Texture** t : {&graphics_, &text_, &scaled_}) {
    if (*t != nullptr) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  scaled_size_ = {};
  dirty_ = true;
}

bool ScreenPainter::ensure_textures() {
  if (graphics_ == nullptr) {
    graphics_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  VideoMemory::width, VideoMemory::height);
    if (graphics_ == nullptr) return false;
    SDL_SetTextureScaleMode(graphics_, SDL_ScaleModeNearest);
  }
  if (text_ == nullptr) {
    text_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kTextPixelWidth, kTextPixelHeight);
    if (text_ == nullptr) return false;
    SDL_SetTextureScaleMode(text_, SDL_ScaleModeNearest);
  }
  return true;
}

bool ScreenPainter::ensure_scaled(int width, int height) {
  // Reused until the size changes. Otherwise the old texture and its size are cleared first, so a
  // failure below leaves nothing stale to match.
  if (scaled_ != nullptr && scaled_size_ == PixelSize{width, height}) return true;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = nullptr;
  scaled_size_ = {};
  if (!targets_supported_) return false;
  if ((max_texture_width_ > 0 && width > max_texture_width_) ||
      (max_texture_height_ > 0 && height > max_texture_height_)) {
    return false;
  }
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  if (scaled_ == nullptr) return false;
  // Linear here, nearest for the sources: whole-number enlargement keeps pixels square-edged, and
  // the final shrink blends only at their borders.
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaled_size_ = {width, height};
  return true;
}

bool ScreenPainter::present(const VideoMemory& video, std::int64_t now_ms) {
  if (!paint(video, now_ms)) return false;
  SDL_RenderPresent(renderer_);
  return true;
}

bool ScreenPainter::paint(const VideoMemory& video, std::int64_t now_ms) {
  if (!ensure_textures()) return false;
  const Source frame = render_source(video, now_ms);
  SDL_Texture* source = frame.text ? text_ : graphics_;
  if (SDL_UpdateTexture(source, nullptr, frame.pixels, frame.width * 4) != 0) return false;

  int output_width = 0, output_height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return false;
  const SDL_Rect target = letterbox(output_width, output_height);

  SDL_Texture* shown = source;
  const int kx = prescale_factor(target.w, frame.width);
  const int ky = prescale_factor(target.h, frame.height);
  // A 320x200 frame for a 1440x1080 target is enlarged 5 by 6 to 1600x1200, then shrunk to fit.
  if (ensure_scaled(frame.width * kx, frame.height * ky)) {
    if (SDL_SetRenderTarget(renderer_, scaled_) != 0) return false;
    const bool copied = SDL_RenderCopy(renderer_, source, nullptr, nullptr) == 0;
    // The window becomes the target again before a failed copy is reported, so later drawing does
    // not land in scaled_.
    if (SDL_SetRenderTarget(renderer_, nullptr) != 0 || !copied) return false;
    shown = scaled_;
  }
  // Without render targets the plain nearest-neighbour scale is what is left: uneven rows,
  // but a picture.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (SDL_RenderClear(renderer_) != 0) return false;
  if (SDL_RenderCopy(renderer_, shown, nullptr, &target) != 0) return false;
  // Reached only once every step has succeeded; a failed paint returns earlier, without committing
  // the frame.
  commit();
  return true;
}

}  // namespace quorvex::sdl
