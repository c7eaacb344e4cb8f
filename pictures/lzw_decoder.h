#pragma once
// The image data of a picture file: variable-width LZW codes, least significant bit first, in
// sub-blocks of a length byte and that many bytes. Each colour index goes to the screen the
// moment it is known; there is no off-screen copy of the picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_source.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"

namespace quorvex {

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
// where a data byte is needed ends the program with "Illegal function call". The source
// reads bytes past its end as 0.
DecodeEnd decode_picture_data(Machine& machine, ByteSource& source, int image_left, int image_top,
                              int image_width, int image_height, bool interlaced,
                              int min_code_size);

}  // namespace quorvex
