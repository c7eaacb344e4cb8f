#pragma once
// The image data of a picture file: variable-width LZW codes, least significant bit first, in
// sub-blocks of a length byte and that many bytes. Each colour index goes to the screen the
// moment it is known; there is no off-screen copy of the picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace quorvex {

// Where picture bytes come from: n bytes at a time from the current position, the bytes past
// the end given as 0 (a picture file reads so, and such a read is no error).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual void read_padded(std::span<std::uint8_t> out) = 0;
};

// An open picture file as a byte source.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(InputFile& file) : file_(file) {}
  void read_padded(std::span<std::uint8_t> out) override { file_.read_padded(out); }

 private:
  InputFile& file_;
};

// Bytes held in memory as a byte source (tests, the fuzzer).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  void read_padded(std::span<std::uint8_t> out) override;
  // How many bytes were asked for so far, past the end included.
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// next_data_byte: the image data as one run of bytes across its sub-blocks, one sub-block
// (at most 255 bytes) per read.
class SubBlockReader {
 public:
  explicit SubBlockReader(ByteSource& source) : source_(source) {}

  int next_data_byte() {
    if (block_pos_ > block_length_) read_block();
    return block_[static_cast<std::size_t>(block_pos_++ - 1)];
  }

 private:
  void read_block();

  ByteSource& source_;
  std::array<std::uint8_t, 255> block_{};
  int block_length_ = 0;
  int block_pos_ = 1;  // counted from 1; above block_length_, so the first call reads a block
};

// next_code: codes of code_width bits, each starting at the lowest bit of the stream not used
// yet. The powers of two come from two small tables rather than shifts: dividing by
// byte_shift[b] moves the b unused high bits of the held byte down to bit 0, and multiplying
// by bit_weight[b] moves a new byte up above the b bits already assembled.
class BitReader {
 public:
  static constexpr int max_width = 12;

  BitReader(ByteSource& source, int code_width);

  int next_code() {
    if (bits_held_ == 0) {
      held_byte_ = bytes_.next_data_byte();
      bits_held_ = 8;
    }
    std::int32_t bit_buffer = held_byte_ / byte_shift_[static_cast<std::size_t>(bits_held_)];
    while (bits_held_ < code_width_) {
      held_byte_ = bytes_.next_data_byte();
      bit_buffer |= held_byte_ * bit_weight_[static_cast<std::size_t>(bits_held_)];
      bits_held_ += 8;
    }
    bits_held_ -= code_width_;
    return static_cast<int>(bit_buffer & code_mask_);
  }

  // code_width bits from now on, 1 to 12; code_mask follows as 2^code_width - 1.
  void set_width(int code_width);
  int code_width() const { return code_width_; }
  int code_mask() const { return code_mask_; }
  // Bits of the held byte not used yet: 0 to 7 between two codes.
  int bits_held() const { return bits_held_; }

 private:
  SubBlockReader bytes_;
  std::array<std::int16_t, 9> byte_shift_{};   // entry 8 - i holds 2^i; entry 0 unused
  std::array<std::int32_t, 12> bit_weight_{};  // entry i holds 2^i
  int code_width_ = 0;
  int code_mask_ = 0;
  int bits_held_ = 0;
  int held_byte_ = 0;
};

// How decoding ended. All three return normally; what was drawn stays on the screen.
enum class DecodeEnd {
  end_code,        // the end code arrived (or a clear code directly followed by it)
  bottom_reached,  // a code finished with the rows below the bottom of the screen
  undecodable,     // a code above next_free, a string chain longer than the tables, or a
                   // minimum code size the tables cannot hold
};

// Decodes the image data that follow the minimum-code-size byte onto the graphics screen at
// (image_left, image_top), clipped to the screen, in the four interlace passes when asked.
// Positions and sizes are the file's unsigned 16-bit values (0 to 65,535). An empty sub-block
// where a data byte is needed ends the program with "Illegal function call".
DecodeEnd decode_picture_data(Machine& machine, ByteSource& source, int image_left, int image_top,
                              int image_width, int image_height, bool interlaced,
                              int min_code_size);

inline DecodeEnd decode_picture_data(Machine& machine, InputFile& file, int image_left,
                                     int image_top, int image_width, int image_height,
                                     bool interlaced, int min_code_size) {
  FileSource source(file);
  return decode_picture_data(machine, source, image_left, image_top, image_width, image_height,
                             interlaced, min_code_size);
}

}  // namespace quorvex
