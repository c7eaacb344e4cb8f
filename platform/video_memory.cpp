#include "platform/video_memory.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvex {

namespace {

std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void store_word(std::uint8_t* p, std::uint64_t w) {
  std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(p))
      .store(w, std::memory_order_relaxed);
}

}  // namespace

void VideoMemory::set_pixels(std::size_t offset, const std::uint8_t* src, std::size_t n) {
  // The melt moves 2,401 pixels a step, and byte by byte these stores were most of its time.
  // So a row goes in aligned 8-byte words, each one relaxed atomic store: aligned 8-byte
  // stores are single-copy atomic on every machine we build for, so the display thread's
  // byte loads see each pixel either old or new, never torn, and no access is a data race
  // (ThreadSanitizer treats mixed-size atomics as atomics). A word that the row covers only
  // in part is completed with its current bytes: this thread is their only writer, so
  // storing them again changes nothing that shows. The words lie inside the array, which is
  // aligned to 64 bytes and a multiple of 8 long.
  static_assert(std::endian::native == std::endian::little);
  static_assert(graphics_size % 8 == 0);
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) store(graphics_[offset + i], src[i]);
    return;
  }
  std::uint8_t* const base = graphics_.data();
  std::size_t at = offset;
  const std::uint8_t* from = src;
  std::size_t left = n;
  if (const std::size_t head = at % 8; head != 0) {
    const std::uint64_t keep = (std::uint64_t{1} << (8 * head)) - 1;
    store_word(base + at - head,
               (load_word(base + at - head) & keep) | (load_word(from) << (8 * head)));
    at += 8 - head;
    from += 8 - head;
    left -= 8 - head;
  }
  for (; left >= 8; at += 8, from += 8, left -= 8) store_word(base + at, load_word(from));
  if (left > 0) {
    // The row's last bytes, from the 8 that end it (all of them src, since n >= 8).
    const std::uint64_t tail = load_word(from + left - 8) >> (8 * (8 - left));
    const std::uint64_t keep = ~((std::uint64_t{1} << (8 * left)) - 1);
    store_word(base + at, (load_word(base + at) & keep) | tail);
  }
}

void VideoMemory::fill_pixels(std::size_t offset, std::uint8_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) store(graphics_[offset + i], v);
}

void VideoMemory::set_palette(std::size_t entry, Rgb666 c) {
  store(palette_[entry * 3], c.red);
  store(palette_[entry * 3 + 1], c.green);
  store(palette_[entry * 3 + 2], c.blue);
}

namespace {

std::array<Rgb666, 256> make_default_palette() {
  std::array<Rgb666, 256> p{};
  constexpr std::uint8_t standard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {standard[i][0], standard[i][1], standard[i][2]};
  constexpr std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  constexpr std::uint8_t rings[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Each hue as indices into the ring's five levels: blue, magenta, red, yellow, green, cyan.
  constexpr std::uint8_t hues[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int k = 0; k < 9; ++k) {
    for (int h = 0; h < 24; ++h) {
      p[32 + 24 * k + h] = {rings[k][hues[h][0]], rings[k][hues[h][1]], rings[k][hues[h][2]]};
    }
  }
  // Entries 248 to 255 stay black.
  return p;
}

}  // namespace

const std::array<Rgb666, 256>& default_palette() {
  static const std::array<Rgb666, 256> palette = make_default_palette();
  return palette;
}

}  // namespace quorvex
