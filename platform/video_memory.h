#pragma once
// The display's memory: graphics screen bytes, palette, text screen bytes and the display mode,
// plain arrays the game writes and the host reads while the game pauses (the game and the
// host share one thread). A version counter moves on after every change that shows, so that
// a host draws only when something changed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvex {

enum class DisplayMode : std::uint8_t { text, graphics };

// A palette component: 6 bits, 0 to 63, 63 being full intensity.
struct Rgb666 {
  // The 8 bits a window or a file shows are devices/video/rgb666.h's, no business of the game.
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb666&, const Rgb666&) = default;
};

class VideoMemory {
 public:
  static constexpr std::size_t graphics_size = 65536;
  static constexpr std::size_t visible_size = 64000;
  static constexpr int width = 320;
  static constexpr int height = 200;
  static constexpr std::size_t palette_entries = 256;
  static constexpr std::size_t text_size = 4000;

  std::uint8_t pixel(std::size_t offset) const { return graphics_[offset]; }
  void set_pixel(std::size_t offset, std::uint8_t v) {
    graphics_[offset] = v;
    row_written_[offset / width] = version_;
  }
  void fill_pixels(std::size_t offset, std::uint8_t v, std::size_t n) {
    std::memset(graphics_.data() + offset, v, n);
    mark_written(offset, n);
  }
  // Read only: every write goes through set_pixel, fill_pixels or BulkPixels, which keep the
  // rows' versions.
  const std::uint8_t* graphics() const { return graphics_.data(); }

  // Whether graphics row `row` (0 to 199) may differ from what a host read when version()
  // was `seen`: it was written at that version or later. A row written at `seen` before the
  // host read counts too, so a host that remembers the version it read misses nothing.
  bool row_written_since(int row, std::uint64_t seen) const {
    return row_written_[static_cast<std::size_t>(row)] >= seen;
  }
  // The same for the palette as a whole.
  bool palette_written_since(std::uint64_t seen) const { return palette_written_ >= seen; }

  Rgb666 palette(std::size_t entry) const {
    return {palette_[entry * 3], palette_[entry * 3 + 1], palette_[entry * 3 + 2]};
  }
  void set_palette(std::size_t entry, Rgb666 c) {
    palette_[entry * 3] = c.red;
    palette_[entry * 3 + 1] = c.green;
    palette_[entry * 3 + 2] = c.blue;
    palette_written_ = version_;
  }

  std::uint8_t text_byte(std::size_t offset) const { return text_[offset]; }
  void set_text_byte(std::size_t offset, std::uint8_t v) { text_[offset] = v; }

  DisplayMode mode() const { return mode_; }
  void set_mode(DisplayMode m) { mode_ = m; }

  // The text screen's cursor, for hosts that show it: row 1 to 25, column 1 to 81.
  void set_text_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }

  // Moved on after every change that shows; a host skips frames in which it did not move.
  void touch() { ++version_; }

  // Becomes what `from` holds (pixels, palette, text screen, mode, cursor) as changes of its
  // own: only rows and a palette that differ are written and marked, at this memory's next
  // version, so that a host showing this memory draws what changed and nothing else.
  void take_contents(const VideoMemory& from);
  std::uint64_t version() const { return version_; }

 private:
  friend class BulkPixels;
  // The rows from `offset`'s to `offset + n - 1`'s.
  void mark_written(std::size_t offset, std::size_t n) {
    if (n == 0) return;
    for (std::size_t row = offset / width; row <= (offset + n - 1) / width; ++row) {
      row_written_[row] = version_;
    }
  }

  alignas(64) std::array<std::uint8_t, graphics_size> graphics_{};
  // By rows of 320 bytes: the 65,536 bytes end in a part row, beyond the visible 200.
  std::array<std::uint64_t, (graphics_size + width - 1) / width> row_written_{};
  std::uint64_t palette_written_ = 0;
  std::array<std::uint8_t, palette_entries * 3> palette_{};
  std::array<std::uint8_t, text_size> text_{};
  DisplayMode mode_ = DisplayMode::text;
  int cursor_row_ = 1, cursor_column_ = 1;
  std::uint64_t version_ = 0;
};

// A short row of pixels from one buffer to another that it does not overlap: 16 bytes at a
// time, then 8, then the bytes left. The melt moves 98 rows of 49 bytes a step, and a call
// into the C library's copy for each costs more than the copying.
inline void copy_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
  if (i + 8 <= n) std::memcpy(dst + i, src + i, 8), i += 8;
  for (; i < n; ++i) dst[i] = src[i];
}

// Many pixel writes as one operation: rows copied and filled straight into the graphics
// screen, within the rows named at the start, which are marked written then, once (a melt's
// step copies 49 rows of 49 bytes, and marking each would cost a fifth of the copying).
// Offsets and lengths are the caller's to keep inside those rows.
class BulkPixels {
 public:
  BulkPixels(VideoMemory& video, int first_row, int rows) : pixels_(video.graphics_.data()) {
    video.mark_written(static_cast<std::size_t>(first_row) * VideoMemory::width,
                       static_cast<std::size_t>(rows) * VideoMemory::width);
  }
  void copy(std::size_t offset, const std::uint8_t* src, std::size_t n) {
    copy_row(pixels_ + offset, src, n);
  }
  void fill(std::size_t offset, std::uint8_t v, std::size_t n) {
    std::memset(pixels_ + offset, v, n);
  }

 private:
  std::uint8_t* pixels_;
};

// The standard palette of the 320x200x256 mode: 16 colours, 16 greys, nine rings of 24 hues
// at three intensities and three saturations, and 8 blacks.
const std::array<Rgb666, 256>& default_palette();

}  // namespace quorvex
