/*
 * Collects a GIF in memory while giflib encodes it: giflib passes its output to append_bytes,
 * which fills the vector that finish hands over. The calls follow the file's layout: screen once,
 * then for each image an optional control, image and its rows, and finish last, since it gives up
 * the giflib handle the other calls use. A refusal by giflib becomes a std::runtime_error naming
 * the part being written.
 */
#include "gif/giflib_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "devices/video/rgb666.h"

namespace quorvex {

namespace {

// giflib takes a returned count other than the one it asked for as a write error, so the full
// count goes back.
int append_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto& out = *static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out.insert(out.end(), bytes, bytes + count);
  return count;
}

[[noreturn]] void refused(const char* what, int error) {
  const char* reason = GifErrorString(error);
  throw std::runtime_error(std::string("giflib could not write the GIF's ") + what + ": " +
                           (reason != nullptr ? reason : "error " + std::to_string(error)));
}

}  // namespace

ColourTable::ColourTable(std::span<const Rgb666> colours, int bits) {
  // With bits 2 and three colours this makes 4 entries, the last left black; colours past the
  // table's size are dropped.
  std::vector<GifColorType> entries(std::size_t{1} << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < std::min(colours.size(), entries.size()); ++i) {
    entries[i] = {to_8_bits(colours[i].red), to_8_bits(colours[i].green),
                  to_8_bits(colours[i].blue)};
  }
  map_.reset(GifMakeMapObject(static_cast<int>(entries.size()), entries.data()));
  if (!map_) throw std::bad_alloc();
}

GiflibFile::GiflibFile(bool gif89) {
  int error = 0;
  gif_ = EGifOpen(&bytes_, append_bytes, &error);
  if (gif_ == nullptr) refused("header", error);
  // Still in time here, because giflib writes the signature only with the screen descriptor.
  EGifSetGifVersion(gif_, gif89);
}

GiflibFile::~GiflibFile() {
  int error = 0;
  // bytes_ still exists at this point, so the trailer that closing writes has somewhere to go.
  if (gif_ != nullptr) EGifCloseFile(gif_, &error);
}

void GiflibFile::check(int result, const char* what) {
  if (result != GIF_OK) refused(what, gif_->Error);
}

void GiflibFile::screen(int width, int height, int colour_bits, int background,
                        const ColourTable* table) {
  check(EGifPutScreenDesc(gif_, width, height, colour_bits, background,
                          table != nullptr ? table->get() : nullptr),
        "screen descriptor");
}

void GiflibFile::control(const GraphicsControlBlock& block) {
  GifByteType extension[4];
  const auto length = EGifGCBToExtension(&block, extension);
  check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
        "graphics control extension");
}

void GiflibFile::image(int left, int top, int width, int height, bool interlaced,
                       const ColourTable* table) {
  // giflib keeps its copy of an image's own table until the next image brings one, and
  // forgets it unfreed when the next brings none (5.2.1): freed here, so that an animation's
  // frames under the global table lose nothing.
  if (table == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  check(EGifPutImageDesc(gif_, left, top, width, height, interlaced,
                         table != nullptr ? table->get() : nullptr),
        "image descriptor");
}

void GiflibFile::row(const std::uint8_t* pixels, int width) {
  row_.assign(pixels, pixels + width);
  check(EGifPutLine(gif_, row_.data(), width), "image data");
}

std::vector<std::uint8_t> GiflibFile::finish() {
  int error = 0;
  GifFileType* gif = gif_;
  // Cleared before closing, so that the destructor does not close the handle again, even if
  // refused throws.
  gif_ = nullptr;
  if (EGifCloseFile(gif, &error) != GIF_OK) refused("trailer", error);
  return std::move(bytes_);
}

}  // namespace quorvex
