#include "pictures/lzw_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace quorvex {

void SubBlockReader::read_block() {
  const std::uint8_t length = source_.read_file_byte();
  block_length_ = length;
  source_.read_padded({block_.data(), length});
  block_pos_ = 1;
  // The zero-length block that closes the data, reached because the end code is missing, or a
  // length byte read past the end of a truncated file: there is no byte to give.
  if (block_length_ == 0) {
    const std::string& where = source_.where();
    if (where.empty()) fatal_error("Illegal function call");
    fatal_error(
        "Illegal function call",
        where + ": " +
            (source_.padding() > 0
                 ? "the file ends after " + std::to_string(source_.position() - source_.padding()) +
                       " bytes, inside its image data: it is cut short"
                 : "its image data end before their end code, at byte " +
                       std::to_string(source_.position() - 1)));
  }
}

BitReader::BitReader(ByteSource& source, int code_width) : bytes_(source) {
  for (int i = 0; i <= 7; ++i) byte_shift_[static_cast<std::size_t>(8 - i)] = std::int16_t(1 << i);
  for (int i = 0; i < 12; ++i) bit_weight_[static_cast<std::size_t>(i)] = std::int32_t{1} << i;
  set_width(code_width);
}

void BitReader::set_width(int code_width) {
  code_width_ = std::clamp(code_width, 1, max_width);
  code_mask_ = (1 << code_width_) - 1;
}

namespace {

constexpr int kTableSize = 4096;
constexpr int kScreenWidth = VideoMemory::width;
constexpr int kScreenHeight = VideoMemory::height;

class PictureDecoder {
 public:
  PictureDecoder(Machine& machine, ByteSource& source, int image_left, int image_top,
                 int image_width, int image_height, bool interlaced, int min_code_size)
      : video_(machine.video()),
        // The only floating point of the decoder: the two powers of the set-up.
        clear_code_(static_cast<int>(std::pow(2.0, min_code_size))),
        end_code_(clear_code_ + 1),
        first_free_(clear_code_ + 2),
        next_free_(first_free_),
        initial_width_(min_code_size + 1),
        initial_mask_(static_cast<int>(std::pow(2.0, min_code_size + 1)) - 1),
        bits_(source, initial_width_),
        image_left_(image_left),
        image_top_(image_top),
        interlaced_(interlaced),
        column_(image_left),
        row_(image_top),
        x_end_(std::int64_t{image_left} + image_width),
        y_end_(std::int64_t{image_top} + image_height) {
    set_row(row_);
    bottom_reached_ = false;  // only a row change decides it
  }

  DecodeEnd run();

 private:
  // Each pixel is stored in screen memory the moment it is known, as write_video_byte would
  // store it, but the display's change counter moves once per row (and at the end) rather
  // than once per pixel: a display that looks in between may show the newest pixels a row
  // late, and that is all.
  void put_pixel(int v) {
    if (row_on_screen_ && static_cast<std::uint64_t>(column_) < kScreenWidth) {
      video_.set_pixel(static_cast<std::size_t>(row_base_ + column_), static_cast<std::uint8_t>(v));
    }
    if (++column_ == x_end_) end_row();
  }

  // put_pixel(first) and then the stack's pixels, last entry first.
  void put_string(int first, int stack_count) {
    const std::int64_t n = std::int64_t{stack_count} + 1;
    if (row_on_screen_ && column_ >= 0 && column_ + n <= kScreenWidth && column_ + n <= x_end_) {
      // The whole string lies on one row of the screen: the same stores without the per-pixel
      // tests.
      std::size_t at = static_cast<std::size_t>(row_base_ + column_);
      video_.set_pixel(at++, static_cast<std::uint8_t>(first));
      for (int i = stack_count - 1; i >= 0; --i) {
        video_.set_pixel(at++, static_cast<std::uint8_t>(out_stack_[static_cast<std::size_t>(i)]));
      }
      column_ += n;
      if (column_ == x_end_) end_row();
      return;
    }
    put_pixel(first);
    while (stack_count > 0) put_pixel(out_stack_[static_cast<std::size_t>(--stack_count)]);
  }

  void end_row();
  void set_row(std::int64_t row) {
    row_ = row;
    row_base_ = kScreenWidth * row_;
    row_on_screen_ = row_ >= 0 && row_ < kScreenHeight;
    bottom_reached_ = row_ > kScreenHeight - 1;
  }

  VideoMemory& video_;
  const int clear_code_, end_code_, first_free_;
  int next_free_;
  const int initial_width_, initial_mask_;
  BitReader bits_;

  // Rows and columns are kept wider than the file's 16 bits, so that no sum of a position and
  // a size, and no count of pixels in an endless row (an image of width 0), can overflow.
  const std::int64_t image_left_, image_top_;
  const bool interlaced_;
  std::int64_t column_, row_;
  std::int64_t row_base_ = 0;
  const std::int64_t x_end_, y_end_;
  int pass_ = 0;
  int row_step_ = 8;
  bool row_on_screen_ = false;
  bool bottom_reached_ = false;

  std::array<std::int16_t, kTableSize> prefix_{};
  std::array<std::int16_t, kTableSize> suffix_{};
  std::array<std::int16_t, kTableSize> out_stack_{};
};

void PictureDecoder::end_row() {
  std::int64_t row = row_;
  if (interlaced_) {
    row += row_step_;
    // A pass that has no rows in this image (pass 2 of an image 2 to 4 rows high, passes 2
    // and 3 of one 2 rows high) is passed over, so that the next pass's rows land where they
    // belong and not below the image. Images 5 or more rows high never meet an empty pass.
    while (row >= y_end_ && pass_ < 4) {
      ++pass_;
      if (pass_ == 1) {
        row = image_top_ + 4;
        row_step_ = 8;
      } else if (pass_ == 2) {
        row = image_top_ + 2;
        row_step_ = 4;
      } else if (pass_ == 3) {
        row = image_top_ + 1;
        row_step_ = 2;
      }
      // After pass 4 the rows simply go on below the image with the last step.
    }
  } else {
    ++row;
  }
  column_ = image_left_;
  set_row(row);
  video_.touch();
}

DecodeEnd PictureDecoder::run() {
  int old_code = 0;
  int first_char = 0;
  for (;;) {
    int code = bits_.next_code();
    if (code == end_code_) return DecodeEnd::end_code;
    if (code == clear_code_) {
      next_free_ = first_free_;
      bits_.set_width(initial_width_);
      code = bits_.next_code();
      if (code == end_code_) return DecodeEnd::end_code;
      // Drawn as one pixel of its own value, whatever it is, and not looked up: a code that
      // is not a root becomes old_code all the same, which is how entries that point at
      // each other (a chain loop) can arise.
      old_code = first_char = code;
      put_pixel(code);
    } else {
      if (code > next_free_) return DecodeEnd::undecodable;
      int cur_code = code;
      int stack_count = 0;
      if (code == next_free_) {
        cur_code = old_code;
        out_stack_[0] = static_cast<std::int16_t>(first_char);
        stack_count = 1;
      }
      while (cur_code >= first_free_) {
        // A well-formed stream's chains end within the table; a longer one has a loop in it
        // and is treated as a code that cannot be decoded. Codes are 12 bits at most, so
        // cur_code is always inside the tables; the test keeps that from resting on it.
        if (stack_count == kTableSize || cur_code >= kTableSize) return DecodeEnd::undecodable;
        out_stack_[static_cast<std::size_t>(stack_count++)] =
            suffix_[static_cast<std::size_t>(cur_code)];
        cur_code = prefix_[static_cast<std::size_t>(cur_code)];
      }
      first_char = cur_code;
      put_string(first_char, stack_count);
      if (next_free_ < kTableSize) {
        prefix_[static_cast<std::size_t>(next_free_)] = static_cast<std::int16_t>(old_code);
        suffix_[static_cast<std::size_t>(next_free_)] = static_cast<std::int16_t>(first_char);
        ++next_free_;
        if (next_free_ > bits_.code_mask() && bits_.code_width() < BitReader::max_width) {
          bits_.set_width(bits_.code_width() + 1);
        }
      }
      old_code = code;
    }
    if (bottom_reached_) return DecodeEnd::bottom_reached;
  }
}

}  // namespace

DecodeEnd decode_picture_data(Machine& machine, ByteSource& source, int image_left, int image_top,
                              int image_width, int image_height, bool interlaced,
                              int min_code_size) {
  // With a minimum code size of 12 or more the first free code lies beyond the 4,096 entries
  // of the tables; such data cannot be decoded, and nothing of it is read.
  if (min_code_size < 0 || min_code_size > 11) return DecodeEnd::undecodable;
  PictureDecoder decoder(machine, source, image_left, image_top, image_width, image_height,
                         interlaced, min_code_size);
  // The last row's pixels show too, however decoding ends (a fatal error included).
  struct Touch {
    VideoMemory& video;
    ~Touch() { video.touch(); }
  } touch{machine.video()};
  return decoder.run();
}

}  // namespace quorvex
