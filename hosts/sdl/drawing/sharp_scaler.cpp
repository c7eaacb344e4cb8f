#include "hosts/sdl/drawing/sharp_scaler.h"

#include <algorithm>

#include "hosts/sdl/drawing/display.h"

namespace quorvex::sdl {

namespace {

constexpr int kOne = 128;  // weights are 7-bit fractions

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int output) {
  // The prescaled size, at least as large as the output; then the linear filter from it. The
  // filter's start and step are SDL's: the first output pixel's centre mapped into the
  // prescaled pixels, rounded as SDL rounds it.
  const int factor = prescale_factor(output, source);
  const int prescaled = source * factor;
  const auto step = static_cast<std::int64_t>((static_cast<std::uint32_t>(prescaled) << 16) /
                                              static_cast<std::uint32_t>(output));
  const std::int64_t start = ((step * 0x8000 + 0x8000) >> 16) - 0x8000;
  std::vector<Tap> result(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    const std::int64_t position = start + i * step;
    int a = 0, b = 0, weight = 0;  // prescaled indices
    if (position < 0) {
      a = b = 0;  // before the first pixel's centre: the first pixel alone
    } else if (static_cast<int>(position >> 16) > prescaled - 2) {
      a = b = prescaled - 1;  // past the last pixel's centre: the last alone
    } else {
      a = static_cast<int>(position >> 16);
      b = a + 1;
      weight = static_cast<int>((position >> 9) & (kOne - 1));
    }
    Tap& t = result[static_cast<std::size_t>(i)];
    t.first = a / factor;
    t.second = b / factor;
    // The prescale repeats pixels: two taps in one source pixel are that pixel alone.
    if (t.first == t.second || weight == 0) {
      t.second = t.first;
      weight = 0;
    }
    t.weight = weight;
  }
  return result;
}

void SharpScaler::reach(const std::vector<Tap>& taps, int source, std::vector<int>& lo,
                        std::vector<int>& hi) {
  lo.assign(static_cast<std::size_t>(source), static_cast<int>(taps.size()));
  hi.assign(static_cast<std::size_t>(source), -1);
  for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
    for (const int s :
         {taps[static_cast<std::size_t>(i)].first, taps[static_cast<std::size_t>(i)].second}) {
      lo[static_cast<std::size_t>(s)] = std::min(lo[static_cast<std::size_t>(s)], i);
      hi[static_cast<std::size_t>(s)] = std::max(hi[static_cast<std::size_t>(s)], i);
    }
  }
}

void SharpScaler::configure(int source_width, int source_height, int output_width,
                            int output_height) {
  if (source_width == source_width_ && source_height == source_height_ &&
      output_width == this->output_width() && output_height == this->output_height()) {
    return;
  }
  source_width_ = source_width;
  source_height_ = source_height;
  columns_ = taps(source_width, output_width);
  rows_ = taps(source_height, output_height);
  reach(columns_, source_width, column_lo_, column_hi_);
  reach(rows_, source_height, row_lo_, row_hi_);
  packed_.assign(static_cast<std::size_t>(source_width), 0);
  wide_.assign(static_cast<std::size_t>(source_width) * 2, 0);
}

SDL_Rect SharpScaler::output_rect(const SDL_Rect& source) const {
  const int x0 = std::max(source.x, 0), x1 = std::min(source.x + source.w, source_width_) - 1;
  const int y0 = std::max(source.y, 0), y1 = std::min(source.y + source.h, source_height_) - 1;
  if (x0 > x1 || y0 > y1) return {0, 0, 0, 0};
  // Taps never go back, so the output indices that read a run of source indices are a run.
  int lo_x = output_width(), hi_x = -1, lo_y = output_height(), hi_y = -1;
  for (int x = x0; x <= x1; ++x) {
    lo_x = std::min(lo_x, column_lo_[static_cast<std::size_t>(x)]);
    hi_x = std::max(hi_x, column_hi_[static_cast<std::size_t>(x)]);
  }
  for (int y = y0; y <= y1; ++y) {
    lo_y = std::min(lo_y, row_lo_[static_cast<std::size_t>(y)]);
    hi_y = std::max(hi_y, row_hi_[static_cast<std::size_t>(y)]);
  }
  if (lo_x > hi_x || lo_y > hi_y) return {0, 0, 0, 0};
  return {lo_x, lo_y, hi_x - lo_x + 1, hi_y - lo_y + 1};
}

namespace {

// Two 8-bit channels of a pixel (bits 0-7 and 16-23) as two 32-bit lanes of a 64-bit word.
std::uint64_t lanes(std::uint32_t pair) {
  return (pair & 0xFFFFu) | (static_cast<std::uint64_t>(pair >> 16) << 32);
}

}  // namespace

void SharpScaler::scale(const std::uint32_t* src, int src_pitch, const SDL_Rect& out,
                        std::uint32_t* dst, int dst_pitch) const {
  if (out.w <= 0 || out.h <= 0) return;
  const std::size_t first_column = static_cast<std::size_t>(out.x);
  const std::size_t end_column = first_column + static_cast<std::size_t>(out.w);
  // The source columns this part of the output reads.
  const int s0 = columns_[first_column].first;
  const int s1 = columns_[end_column - 1].second;
  const std::uint32_t* previous_line = nullptr;
  const Tap* previous_row = nullptr;
  for (int y = out.y; y < out.y + out.h; ++y) {
    const Tap& row = rows_[static_cast<std::size_t>(y)];
    std::uint32_t* line = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
    // Most output rows lie within one source row: the same as the row above.
    if (previous_row != nullptr && previous_row->first == row.first &&
        previous_row->second == row.second && previous_row->weight == row.weight) {
      std::copy(previous_line + first_column, previous_line + end_column, line + first_column);
      previous_line = line;
      continue;
    }
    previous_row = &row;
    previous_line = line;
    const std::uint32_t* top = src + static_cast<std::ptrdiff_t>(row.first) * src_pitch;
    const std::uint32_t* bottom = src + static_cast<std::ptrdiff_t>(row.second) * src_pitch;
    const std::uint32_t wt = static_cast<std::uint32_t>(kOne - row.weight);
    const std::uint32_t wb = static_cast<std::uint32_t>(row.weight);
    // Vertically first, once per source column, two channels to a word: each channel x 128
    // in 15 bits, as SDL keeps it, and the 8-bit result where no horizontal blend follows.
    for (int s = s0; s <= s1; ++s) {
      const std::uint32_t a = top[s], b = bottom[s];
      const std::uint32_t blue_red = (a & 0x00FF00FFu) * wt + (b & 0x00FF00FFu) * wb;
      const std::uint32_t green_alpha =
          ((a >> 8) & 0x00FF00FFu) * wt + ((b >> 8) & 0x00FF00FFu) * wb;
      const std::size_t i = static_cast<std::size_t>(s);
      wide_[2 * i] = lanes(blue_red);
      wide_[2 * i + 1] = lanes(green_alpha);
      packed_[i] = ((blue_red >> 7) & 0x00FF00FFu) | (((green_alpha >> 7) & 0x00FF00FFu) << 8);
    }
    for (std::size_t x = first_column; x < end_column; ++x) {
      const Tap& column = columns_[x];
      if (column.weight == 0) {
        // (v x 128) >> 14 is v >> 7: the packed value.
        line[x] = packed_[static_cast<std::size_t>(column.first)];
        continue;
      }
      const std::size_t l = 2 * static_cast<std::size_t>(column.first);
      const std::size_t r = 2 * static_cast<std::size_t>(column.second);
      const auto wl = static_cast<std::uint64_t>(kOne - column.weight);
      const auto wr = static_cast<std::uint64_t>(column.weight);
      // Each lane at most 32,640 x 128: no carry into the next.
      const std::uint64_t blue_red = (wide_[l] * wl + wide_[r] * wr) >> 14;
      const std::uint64_t green_alpha = (wide_[l + 1] * wl + wide_[r + 1] * wr) >> 14;
      line[x] = static_cast<std::uint32_t>((blue_red & 0xFF) | ((green_alpha & 0xFF) << 8) |
                                           (((blue_red >> 32) & 0xFF) << 16) |
                                           (((green_alpha >> 32) & 0xFF) << 24));
    }
  }
}

}  // namespace quorvex::sdl
