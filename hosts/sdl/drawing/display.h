#pragma once
// Drawing the machine's screen into an SDL renderer: the 320 x 200 graphics screen or the
// 80 x 25 text screen, each shown at 4:3 in the middle of the window.
//
// Sharp scaling without uneven rows: the screen is first enlarged by whole numbers with
// nearest-neighbour sampling into an intermediate texture at least as large as the final
// picture, and that is then filtered linearly down to the final size. Every pixel row thus
// covers the same height (the filter only softens the one output row where two meet), where
// plain nearest-neighbour at 4.8 times would make rows of 4 and 5 pixels.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "devices/video/screen_pixels.h"
#include "platform/video_memory.h"

namespace quorvex::sdl {

using quorvex::characters_visible_at;
using quorvex::cursor_visible_at;
using quorvex::kTextPixelHeight;
using quorvex::kTextPixelWidth;
using quorvex::render_graphics;
using quorvex::render_text;
using quorvex::TextRendering;

struct PixelSize {
  int width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest 4:3 rectangle centred in an output of the given size.
SDL_Rect letterbox(int output_width, int output_height);

// The window's first size on a desktop whose usable area is given: 1280 x 960, or the largest
// 4:3 size that fits when the desktop is smaller (leaving room for a title bar).
PixelSize default_window_size(int usable_width, int usable_height);

// The whole-number enlargement of `source` pixels that first reaches `target`: ceil(t / s),
// at least 1.
int prescale_factor(int target, int source);

// What shows the machine's screen in the window, and knows what it showed last. Used by the
// display thread only.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // "gpu" or "surface", for --verbose.
  virtual const char* name() const = 0;

  // Whether a present at this moment would show anything the previous one did not: the video
  // memory changed, a blink phase that shows turned, or the window needs it (invalidate).
  bool needs_paint(const VideoMemory& video, std::int64_t now_ms) const;
  // Milliseconds from now_ms until a blink phase that shows turns, or -1 when nothing blinks:
  // the longest the display may sleep without missing a change.
  std::int64_t ms_to_next_blink(std::int64_t now_ms) const;

  // Draws the screen into the window and shows it. False when SDL failed (SDL_GetError).
  virtual bool present(const VideoMemory& video, std::int64_t now_ms) = 0;

  // The window was exposed or resized: everything again at the next present.
  void invalidate() { dirty_ = true; }
  // The renderer lost its textures (device reset): make them again at the next present.
  virtual void reset_textures() { dirty_ = true; }

 protected:
  struct Source {
    const std::uint32_t* pixels;
    int width, height;  // 320 x 200 or 720 x 400
    bool text;
  };
  Presenter();
  // Renders the screen that shows as 0xAARRGGBB pixels and notes what it drew from; commit()
  // once it has been shown.
  Source render_source(const VideoMemory& video, std::int64_t now_ms);
  // Notes the graphics screen as drawn from, for a presenter that brought pixels_ up to date
  // itself (only where the screen changed); commit() once it has been shown.
  void note_graphics_source(const VideoMemory& video) {
    pending_version_ = video.version();
    drawn_text_mode_ = false;
  }
  void commit() {
    drawn_version_ = pending_version_;
    dirty_ = false;
  }

  bool dirty_ = true;
  std::vector<std::uint32_t> pixels_;

 private:
  std::uint64_t drawn_version_ = 0, pending_version_ = 0;
  TextRendering drawn_text_;  // what blinks on the text screen drawn last
  bool drawn_text_mode_ = false;
  bool drawn_characters_visible_ = true;
  bool drawn_cursor_visible_ = true;
};

// Draws through an SDL renderer: textures scaled by the GPU, presented with vsync.
class ScreenPainter final : public Presenter {
 public:
  explicit ScreenPainter(SDL_Renderer* renderer);
  ~ScreenPainter() override;
  ScreenPainter(const ScreenPainter&) = delete;
  ScreenPainter& operator=(const ScreenPainter&) = delete;

  const char* name() const override { return "gpu"; }
  bool present(const VideoMemory& video, std::int64_t now_ms) override;

  // Draws the screen into the renderer's output, without presenting it.
  bool paint(const VideoMemory& video, std::int64_t now_ms);

  void reset_textures() override;

 private:
  bool ensure_textures();
  bool ensure_scaled(int width, int height);

  SDL_Renderer* renderer_;
  SDL_Texture* graphics_ = nullptr;
  SDL_Texture* text_ = nullptr;
  SDL_Texture* scaled_ = nullptr;  // the whole-number enlargement
  PixelSize scaled_size_;
  int max_texture_width_ = 0, max_texture_height_ = 0;
  bool targets_supported_ = false;
};

}  // namespace quorvex::sdl
