#pragma once
// The sharp 4:3 look worked out on the CPU, for windows that no GPU draws: the same
// whole-number nearest-neighbour prescale followed by a linear filter down to the output size
// that the renderer path makes with two textures, in the very fixed-point steps of SDL's
// software stretch (16.16 positions, 7-bit weights, vertical blend kept to 15 bits, one
// rounding down at the end), so that both paths give the same pixels.
//
// The prescale only repeats source pixels, so each output pixel blends at most 2 x 2 source
// pixels; the tables say which and by how much, per output column and per output row. A
// changed source pixel thus touches only a few output pixels, which is what lets the window
// be redrawn where the screen changed and nowhere else.

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace quorvex::sdl {

class SharpScaler {
 public:
  // A source of source_width x source_height pixels shown at output_width x output_height.
  void configure(int source_width, int source_height, int output_width, int output_height);

  int output_width() const { return static_cast<int>(columns_.size()); }
  int output_height() const { return static_cast<int>(rows_.size()); }

  // The output pixels that read any source pixel of `source` (empty when none does).
  SDL_Rect output_rect(const SDL_Rect& source) const;

  // Output pixels `out` (in output coordinates) from the 0xAARRGGBB source `src` (pitch in
  // pixels) into `dst`, the output's top-left pixel (pitch in pixels).
  void scale(const std::uint32_t* src, int src_pitch, const SDL_Rect& out, std::uint32_t* dst,
             int dst_pitch) const;

 private:
  // An output column or row: source indices `first` and `second`, and second's weight in
  // 128ths. Weight 0 means first alone (second == first).
  struct Tap {
    int first = 0, second = 0, weight = 0;
  };
  static std::vector<Tap> taps(int source, int output);
  // Per source index: the first and the last output index that reads it.
  static void reach(const std::vector<Tap>& taps, int source, std::vector<int>& lo,
                    std::vector<int>& hi);

  std::vector<Tap> columns_, rows_;
  std::vector<int> column_lo_, column_hi_, row_lo_, row_hi_;
  int source_width_ = 0, source_height_ = 0;
  // One output row's vertical blend per source column: the packed 8-bit result, and the
  // 15-bit channels in two words of two lanes each (blue and red, green and alpha).
  mutable std::vector<std::uint32_t> packed_;
  mutable std::vector<std::uint64_t> wide_;
};

}  // namespace quorvex::sdl
