#include "gif/gif_animation.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "gif/gif_writer.h"

namespace quorvex {

namespace {

constexpr int kWidth = VideoMemory::width;
constexpr int kHeight = VideoMemory::height;
// The longest delay one frame holds (a 16-bit count of hundredths): a longer still screen
// is held by repeating a pixel of it.
constexpr std::int64_t kMaxDelay = 65535;

void put_word(std::vector<std::uint8_t>& out, std::int64_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put_table(std::vector<std::uint8_t>& out, const Palette256& palette) {
  for (const Rgb666& c : palette) {
    out.push_back(component_to_file(c.red));
    out.push_back(component_to_file(c.green));
    out.push_back(component_to_file(c.blue));
  }
}

}  // namespace

GifAnimation::GifAnimation(int scale) : scale_(scale) {
  if (scale < 1 || scale > kMaxScale) throw std::invalid_argument("GIF scale outside 1 to 8");
}

std::int64_t GifAnimation::hundredths_at(std::int64_t tick) { return tick * 6553600 / 1193180; }

std::size_t GifAnimation::palette_id(const Palette256& palette) {
  // Palettes change seldom: the one shown now is nearly always the one asked for.
  if (!palettes_.empty() && palettes_[shown_palette_] == palette) return shown_palette_;
  for (std::size_t i = 0; i < palettes_.size(); ++i) {
    if (palettes_[i] == palette) return i;
  }
  palettes_.push_back(palette);
  return palettes_.size() - 1;
}

void GifAnimation::add(std::int64_t tick, const std::uint8_t* pixels, const Palette256& palette) {
  const std::size_t id = palette_id(palette);
  const bool first = frames_.empty();
  // What the eye sees changed: an index whose colour differs from the one shown there.
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  if (first) {
    left = top = 0;
    right = kWidth - 1;
    bottom = kHeight - 1;
  } else {
    const Palette256& was = palettes_[shown_palette_];
    const Palette256& now = palettes_[id];
    for (int y = 0; y < kHeight; ++y) {
      const std::uint8_t* a = shown_.data() + y * kWidth;
      const std::uint8_t* b = pixels + y * kWidth;
      for (int x = 0; x < kWidth; ++x) {
        if (a[x] == b[x] && id == shown_palette_) continue;
        if (was[a[x]] == now[b[x]]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right < 0) {
      // Nothing visible changed; the new indices and palette are still the ones to compare
      // with from now on.
      std::copy(pixels, pixels + kWidth * kHeight, shown_.begin());
      shown_palette_ = id;
      return;
    }
  }
  Frame f;
  f.tick = tick;
  f.left = left;
  f.top = top;
  f.width = right - left + 1;
  f.height = bottom - top + 1;
  f.palette = id;
  f.corner = pixels[0];
  // The pixels that keep their colour are left transparent under an index no changed pixel
  // uses: long runs of one code, which pack to almost nothing.
  std::array<bool, 256> used{};
  if (!first) {
    const Palette256& was = palettes_[shown_palette_];
    const Palette256& now = palettes_[id];
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const std::uint8_t b = pixels[y * kWidth + x];
        if (was[shown_[y * kWidth + x]] != now[b]) used[b] = true;
      }
    }
    const auto unused = std::find(used.begin(), used.end(), false);
    if (unused != used.end()) f.transparent = static_cast<int>(unused - used.begin());
  }
  scratch_.clear();
  scratch_.reserve(static_cast<std::size_t>(f.width * f.height * scale_ * scale_));
  for (int y = top; y <= bottom; ++y) {
    const std::size_t begin = scratch_.size();
    for (int x = left; x <= right; ++x) {
      std::uint8_t v = pixels[y * kWidth + x];
      if (f.transparent >= 0 &&
          palettes_[shown_palette_][shown_[y * kWidth + x]] == palettes_[id][v]) {
        v = static_cast<std::uint8_t>(f.transparent);
      }
      for (int k = 0; k < scale_; ++k) scratch_.push_back(v);
    }
    const std::size_t end = scratch_.size();
    for (int k = 1; k < scale_; ++k) {
      scratch_.insert(scratch_.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(begin),
                      scratch_.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  append_lzw_image_data(f.lzw, 8, scratch_);
  frames_.push_back(std::move(f));
  shown_.assign(pixels, pixels + kWidth * kHeight);
  shown_palette_ = id;
}

std::vector<std::uint8_t> GifAnimation::finish(std::int64_t end_tick) {
  std::vector<std::uint8_t> out;
  if (frames_.empty()) return out;
  // The global table: the palette most frames are shown under.
  std::vector<std::size_t> uses(palettes_.size(), 0);
  for (const Frame& f : frames_) ++uses[f.palette];
  const std::size_t global =
      static_cast<std::size_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());

  for (char c : std::string_view("GIF89a")) out.push_back(static_cast<std::uint8_t>(c));
  put_word(out, kWidth * scale_);
  put_word(out, kHeight * scale_);
  out.push_back(0xF7);  // a global table of 256 entries, 8 bits of colour resolution
  out.push_back(0);     // background index
  out.push_back(0);     // no aspect ratio
  put_table(out, palettes_[global]);

  const auto put_frame = [&](const Frame& f, std::int64_t delay, bool repeat) {
    out.insert(out.end(), {0x21, 0xF9, 0x04});
    // Disposal 1, the frame stays for the next to draw over; bit 0: a transparent index.
    out.push_back(static_cast<std::uint8_t>(0x04 | (f.transparent >= 0 && !repeat ? 1 : 0)));
    put_word(out, delay);
    out.push_back(static_cast<std::uint8_t>(f.transparent >= 0 && !repeat ? f.transparent : 0));
    out.push_back(0);
    out.push_back(0x2C);
    if (repeat) {
      // One pixel of the screen as it shows, drawn again: a frame that only waits.
      put_word(out, 0);
      put_word(out, 0);
      put_word(out, 1);
      put_word(out, 1);
      out.push_back(f.palette == global ? 0x00 : 0x87);
      if (f.palette != global) put_table(out, palettes_[f.palette]);
      out.push_back(8);
      append_lzw_image_data(out, 8,
                            std::vector<std::uint8_t>(static_cast<std::size_t>(1), f.corner));
      return;
    }
    put_word(out, f.left * scale_);
    put_word(out, f.top * scale_);
    put_word(out, f.width * scale_);
    put_word(out, f.height * scale_);
    out.push_back(f.palette == global ? 0x00 : 0x87);  // a local table of 256 entries
    if (f.palette != global) put_table(out, palettes_[f.palette]);
    out.push_back(8);
    out.insert(out.end(), f.lzw.begin(), f.lzw.end());
  };
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    const std::int64_t until =
        i + 1 < frames_.size() ? frames_[i + 1].tick : std::max(end_tick, f.tick);
    std::int64_t delay = hundredths_at(until) - hundredths_at(f.tick);
    put_frame(f, std::min(delay, kMaxDelay), false);
    for (delay -= kMaxDelay; delay > 0; delay -= kMaxDelay) {
      put_frame(f, std::min(delay, kMaxDelay), true);
    }
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace quorvex
