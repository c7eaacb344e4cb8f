#include "gif/gif_animation.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "gif/giflib_file.h"

namespace quorvex {

namespace {

constexpr int kWidth = VideoMemory::width;
constexpr int kHeight = VideoMemory::height;
// The longest delay one frame holds (a 16-bit count of hundredths): a longer still screen
// is held by repeating a pixel of it.
constexpr std::int64_t kMaxDelay = 65535;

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
  f.pixels.reserve(static_cast<std::size_t>(f.width * f.height));
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      std::uint8_t v = pixels[y * kWidth + x];
      if (f.transparent >= 0 &&
          palettes_[shown_palette_][shown_[y * kWidth + x]] == palettes_[id][v]) {
        v = static_cast<std::uint8_t>(f.transparent);
      }
      f.pixels.push_back(v);
    }
  }
  frames_.push_back(std::move(f));
  shown_.assign(pixels, pixels + kWidth * kHeight);
  shown_palette_ = id;
}

std::vector<std::uint8_t> GifAnimation::finish(std::int64_t end_tick) {
  if (frames_.empty()) return {};
  // The global table: the palette most frames are shown under.
  std::vector<std::size_t> uses(palettes_.size(), 0);
  for (const Frame& f : frames_) ++uses[f.palette];
  const std::size_t global =
      static_cast<std::size_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());
  std::vector<std::optional<ColourTable>> tables(palettes_.size());
  const auto table = [&](std::size_t id) -> const ColourTable& {
    if (!tables[id]) tables[id].emplace(palettes_[id], 8);
    return *tables[id];
  };

  GiflibFile file(true);
  file.screen(kWidth * scale_, kHeight * scale_, 8, 0, &table(global));
  std::vector<std::uint8_t> row;
  const auto put_frame = [&](const Frame& f, std::int64_t delay, bool repeat) {
    GraphicsControlBlock control{};
    // The frame stays for the next to draw over.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = f.transparent >= 0 && !repeat ? f.transparent : NO_TRANSPARENT_COLOR;
    file.control(control);
    const ColourTable* local = f.palette == global ? nullptr : &table(f.palette);
    if (repeat) {
      // One pixel of the screen as it shows, drawn again: a frame that only waits.
      file.image(0, 0, 1, 1, false, local);
      file.row(&f.corner, 1);
      return;
    }
    file.image(f.left * scale_, f.top * scale_, f.width * scale_, f.height * scale_, false, local);
    row.resize(static_cast<std::size_t>(f.width * scale_));
    for (int y = 0; y < f.height; ++y) {
      const std::uint8_t* from = f.pixels.data() + static_cast<std::ptrdiff_t>(y) * f.width;
      for (int x = 0; x < f.width; ++x) {
        std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(x) * scale_, scale_, from[x]);
      }
      for (int k = 0; k < scale_; ++k) file.row(row.data(), f.width * scale_);
    }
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
  return file.finish();
}

}  // namespace quorvex
