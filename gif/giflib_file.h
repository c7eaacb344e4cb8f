#pragma once
// A GIF file written by giflib's encoder into memory, for our two writers: the data pictures
// and the match animation lay out the blocks, giflib packs the LZW codes and the bytes.
// Colour tables go through to_8_bits, as every other picture the machine's screen becomes.

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/video_memory.h"

namespace quorvex {

// A colour table of 2^bits entries: the colours given, then black.
struct ColourTable {
  ColourTable(std::span<const Rgb666> colours, int bits);
  const ColorMapObject* get() const { return map_.get(); }

 private:
  struct Free {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
  };
  std::unique_ptr<ColorMapObject, Free> map_;
};

class GiflibFile {
 public:
  // "GIF89a" with extensions, else "GIF87a".
  explicit GiflibFile(bool gif89);
  ~GiflibFile();
  GiflibFile(const GiflibFile&) = delete;
  GiflibFile& operator=(const GiflibFile&) = delete;

  // Each throws std::runtime_error with giflib's reason when giflib refuses.
  void screen(int width, int height, int colour_bits, int background, const ColourTable* table);
  void control(const GraphicsControlBlock& block);
  void image(int left, int top, int width, int height, bool interlaced, const ColourTable* table);
  // One row of the image, in the order the file stores rows.
  void row(const std::uint8_t* pixels, int width);
  // The file's bytes, trailer included.
  std::vector<std::uint8_t> finish();

 private:
  void check(int result, const char* what);

  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> bytes_;
  std::vector<GifPixelType> row_;  // giflib masks the row it is handed in place
};

}  // namespace quorvex
