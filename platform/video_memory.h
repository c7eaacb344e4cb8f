#pragma once
// The display's memory as the host sees it: graphics screen bytes, palette, text screen
// bytes and the display mode. The game's thread is the only writer; the host's display
// thread reads it at any moment. Single bytes go in through relaxed atomic stores, which
// compile to plain moves, and the host reads through relaxed atomic loads: no lock per pixel
// and no data race. Many pixels at once (a melt's block, a scroll, a fill) are plain copies
// made while holding the bulk lock, which the display also holds while it reads the graphics
// screen: one lock per block instead of an atomic store per byte, so a block moves at the
// speed of memcpy. The game thread reads its own writes with plain loads.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace quorvex {

enum class DisplayMode : std::uint8_t { text, graphics };

// A palette component: 6 bits, 0 to 63, 63 being full intensity.
struct Rgb666 {
  std::uint8_t red = 0, green = 0, blue = 0;
  // The one conversion to 8 bits: round(v * 255 / 63), so 63 is 255 and 0 is 0.
  static constexpr std::uint8_t to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 255 + 31) / 63);
  }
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

  // --- the game's thread ---
  std::uint8_t pixel(std::size_t offset) const { return graphics_[offset]; }
  void set_pixel(std::size_t offset, std::uint8_t v) { store(graphics_[offset], v); }
  // Pixels in one go, under the bulk lock for this call alone.
  void fill_pixels(std::size_t offset, std::uint8_t v, std::size_t n);
  const std::uint8_t* graphics() const { return graphics_.data(); }

  Rgb666 palette(std::size_t entry) const {
    return {palette_[entry * 3], palette_[entry * 3 + 1], palette_[entry * 3 + 2]};
  }
  void set_palette(std::size_t entry, Rgb666 c);

  std::uint8_t text_byte(std::size_t offset) const { return text_[offset]; }
  void set_text_byte(std::size_t offset, std::uint8_t v) { store(text_[offset], v); }

  DisplayMode mode() const { return mode_.load(std::memory_order_relaxed); }
  void set_mode(DisplayMode m) { mode_.store(m, std::memory_order_relaxed); }

  // Bumped after every change that shows; the display thread skips frames in which it did
  // not move. A reader that sees a new value sees every byte written before. The first touch
  // after the display asked for it (wake_at_next_change) also wakes the display.
  void touch() {
    version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
    if (wake_wanted_.load(std::memory_order_seq_cst) && wake_wanted_.exchange(false)) {
      wake_(wake_context_);
    }
  }

  // --- the host, before the game starts: what wakes its display thread ---
  void set_wake(void (*wake)(void*), void* context) {
    wake_ = wake;
    wake_context_ = context;
  }

  // --- the display thread: held while the graphics screen's pixels are read ---
  std::unique_lock<std::mutex> hold_pixels() const { return std::unique_lock(bulk_mutex_); }

  // The display thread, about to sleep: the next touch() calls the wake once. Returns the
  // version then, which the caller compares with what it drew, since a change made just
  // before the request wakes nobody. (A store and a load on each side, both sequentially
  // consistent: one of the two threads sees the other's store.)
  std::uint64_t wake_at_next_change() {
    if (wake_ != nullptr) wake_wanted_.store(true, std::memory_order_seq_cst);
    return version_.load(std::memory_order_seq_cst);
  }

  // --- any thread ---
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  DisplayMode shared_mode() const { return mode_.load(std::memory_order_acquire); }
  std::uint8_t shared_pixel(std::size_t offset) const { return load(graphics_[offset]); }
  Rgb666 shared_palette(std::size_t entry) const {
    return {load(palette_[entry * 3]), load(palette_[entry * 3 + 1]),
            load(palette_[entry * 3 + 2])};
  }
  std::uint8_t shared_text_byte(std::size_t offset) const { return load(text_[offset]); }
  // Blink phase and cursor of the text screen, for hosts that show them.
  void set_text_cursor(int row, int column) {
    cursor_.store(row * 256 + column, std::memory_order_relaxed);
  }
  int shared_cursor_row() const { return cursor_.load(std::memory_order_relaxed) / 256; }
  int shared_cursor_column() const { return cursor_.load(std::memory_order_relaxed) % 256; }

 private:
  static void store(std::uint8_t& b, std::uint8_t v) {
    std::atomic_ref<std::uint8_t>(b).store(v, std::memory_order_relaxed);
  }
  static std::uint8_t load(const std::uint8_t& b) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(b))
        .load(std::memory_order_relaxed);
  }

  friend class BulkPixels;
  mutable std::mutex bulk_mutex_;
  alignas(64) std::array<std::uint8_t, graphics_size> graphics_{};
  std::array<std::uint8_t, palette_entries * 3> palette_{};
  std::array<std::uint8_t, text_size> text_{};
  std::atomic<DisplayMode> mode_{DisplayMode::text};
  std::atomic<int> cursor_{257};
  std::atomic<std::uint64_t> version_{0};
  std::atomic<bool> wake_wanted_{false};
  void (*wake_)(void*) = nullptr;
  void* wake_context_ = nullptr;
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

// Many pixel writes as one operation (the game's thread only): holds the bulk lock for its
// lifetime and copies with plain stores. Offsets and lengths are the caller's to keep inside
// the 65,536 bytes.
class BulkPixels {
 public:
  explicit BulkPixels(VideoMemory& video) : video_(video), lock_(video.bulk_mutex_) {}
  void copy(std::size_t offset, const std::uint8_t* src, std::size_t n) {
    copy_row(video_.graphics_.data() + offset, src, n);
  }
  void fill(std::size_t offset, std::uint8_t v, std::size_t n) {
    std::memset(video_.graphics_.data() + offset, v, n);
  }

 private:
  VideoMemory& video_;
  std::lock_guard<std::mutex> lock_;
};

// The standard palette of the 320x200x256 mode: 16 colours, 16 greys, nine rings of 24 hues
// at three intensities and three saturations, and 8 blacks.
const std::array<Rgb666, 256>& default_palette();

}  // namespace quorvex
