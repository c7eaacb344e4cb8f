#include "platform/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvex {

namespace {
// Large enough that a picture file costs a handful of system reads.
constexpr std::size_t kChunk = 16384;
}  // namespace

ByteSource::ByteSource(InputFile file)
    : file_(std::move(file)), where_(file_.where()), file_open_(true) {}

bool ByteSource::refill() {
  if (!file_open_) return false;
  if (buffer_.empty()) buffer_.resize(kChunk);
  before_window_ += window_.size();
  const std::size_t n = file_.read(buffer_);
  window_ = std::span<const std::uint8_t>(buffer_.data(), n);
  pos_ = 0;
  // Its end is the first chunk that brings nothing; the file is not asked again.
  if (n == 0) {
    file_open_ = false;
    file_.close();
  }
  return n > 0;
}

std::size_t ByteSource::read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (pos_ == window_.size() && !refill()) break;
    const std::size_t n = std::min(out.size() - done, window_.size() - pos_);
    std::memcpy(out.data() + done, window_.data() + pos_, n);
    pos_ += n;
    done += n;
  }
  return done;
}

void ByteSource::read_padded(std::span<std::uint8_t> out) {
  const std::size_t n = read(out);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
  padding_ += out.size() - n;
}

}  // namespace quorvex
