#include "pictures/lzw_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "platform/fatal_error.h"

namespace quorvex {
namespace {

constexpr int kUntouched = 99;  // what the screen holds wherever the decoder did not write

// Image data written code by code, least significant bit first, in sub-blocks of up to 255
// bytes. The code width follows the table as a decoder builds it (one entry per code after
// the first behind a clear code, wider once the next free code passes the mask), so that the
// tests can be written as lists of codes.
class CodeStream {
 public:
  explicit CodeStream(int min_code_size)
      : clear_(1 << min_code_size),
        end_(clear_ + 1),
        first_free_(clear_ + 2),
        initial_width_(min_code_size + 1) {}

  int clear_code() const { return clear_; }
  int end_code() const { return end_; }
  int width() const { return width_; }

  CodeStream& code(int c) {
    put(c, width_);
    if (c == clear_) {
      width_ = initial_width_;
      next_free_ = first_free_;
      after_clear_ = true;
    } else if (c != end_) {
      if (!after_clear_ && next_free_ < 4096) {
        ++next_free_;
        if (next_free_ > (1 << width_) - 1 && width_ < 12) ++width_;
      }
      after_clear_ = false;
    }
    return *this;
  }
  CodeStream& codes(std::initializer_list<int> list) {
    for (int c : list) code(c);
    return *this;
  }
  CodeStream& clear() { return code(clear_); }
  CodeStream& end() { return code(end_); }

  // The sub-blocks and, unless asked otherwise, the zero-length block that closes them.
  std::vector<std::uint8_t> bytes(bool closing_block = true) const {
    std::vector<std::uint8_t> data = data_;
    if (bits_ > 0) data.push_back(static_cast<std::uint8_t>(buffer_));
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < data.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - i);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    if (closing_block) out.push_back(0);
    return out;
  }

 private:
  void put(int c, int width) {
    buffer_ |= static_cast<std::uint32_t>(c) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      data_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }

  int clear_, end_, first_free_, initial_width_;
  int width_ = initial_width_;
  int next_free_ = first_free_;
  bool after_clear_ = true;
  std::vector<std::uint8_t> data_;
  std::uint32_t buffer_ = 0;
  int bits_ = 0;
};

struct Placement {
  int left = 0, top = 0, width = 320, height = 200;
  bool interlaced = false;
};

class Decoder : public ::testing::Test {
 protected:
  Decoder() {
    vm_->screen().set_graphics_mode();
    vm_->screen().fill_box(0, 0, 319, 199, kUntouched);
  }

  DecodeEnd decode(const std::vector<std::uint8_t>& bytes, Placement at, int min_code_size) {
    source_bytes_ = bytes;
    source_ = std::make_unique<ByteSource>(source_bytes_);
    return decode_picture_data(vm_.machine(), *source_, at.left, at.top, at.width, at.height,
                               at.interlaced, min_code_size);
  }

  int pixel(int x, int y) const {
    return vm_.machine().video().pixel(static_cast<std::size_t>(y) * 320 + x);
  }
  // The colours of row y from column x on, n of them.
  std::vector<int> row(int x, int y, int n) const {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(pixel(x + i, y));
    return out;
  }
  std::size_t bytes_read() const { return source_->position(); }

  mutable virt::VirtualMachine vm_;
  std::vector<std::uint8_t> source_bytes_;
  std::unique_ptr<ByteSource> source_;
};

TEST(BitReader, CodesStartAtTheLowestUnusedBit) {
  const std::vector<std::uint8_t> bytes = {2, 0x8C, 0x2D, 0};
  ByteSource source(bytes);
  BitReader reader(source, 3);
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(reader.next_code());
  EXPECT_EQ(codes, (std::vector<int>{4, 1, 6, 6}));
  EXPECT_EQ(reader.bits_held(), 4);
}

TEST(BitReader, ACodeSpansThreeBytesAtTwelveBits) {
  // 12-bit codes 0xABC and 0x123 followed by 0xFFF, packed from bit 0 of the first byte.
  const std::vector<std::uint8_t> bytes = {6, 0xBC, 0x3A, 0x12, 0xFF, 0xFF, 0x00, 0};
  ByteSource source(bytes);
  BitReader reader(source, 12);
  EXPECT_EQ(reader.next_code(), 0xABC);
  EXPECT_EQ(reader.next_code(), 0x123);
  EXPECT_EQ(reader.next_code(), 0xFFF);
}

TEST(BitReader, CodesRunAcrossSubBlocks) {
  // The bytes 8C and 2D in two sub-blocks of one byte each read as in one.
  const std::vector<std::uint8_t> bytes = {1, 0x8C, 1, 0x2D, 0};
  ByteSource source(bytes);
  BitReader reader(source, 3);
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(reader.next_code());
  EXPECT_EQ(codes, (std::vector<int>{4, 1, 6, 6}));
}

TEST(BitReader, AnEmptySubBlockWhereAByteIsNeededIsIllegalFunctionCall) {
  const std::vector<std::uint8_t> bytes = {1, 0xFF, 0};
  ByteSource source(bytes);
  BitReader reader(source, 8);
  EXPECT_EQ(reader.next_code(), 0xFF);
  try {
    reader.next_code();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message, "Illegal function call");
  }
}

TEST_F(Decoder, ClearOneSixSevenEndDrawsSixPixelsOfColourOne) {
  CodeStream s(2);
  s.clear().codes({1, 6, 7});
  ASSERT_EQ(s.width(), 4) << "code 7's entry makes next_free 8, above the mask 7";
  s.end();
  EXPECT_EQ(decode(s.bytes(), {}, 2), DecodeEnd::end_code);
  EXPECT_EQ(row(0, 0, 7), (std::vector<int>{1, 1, 1, 1, 1, 1, kUntouched}));
}

TEST_F(Decoder, CodesAfterTheWideningAreReadWithFourBits) {
  // Code 8 only exists at 4 bits; read with 3 it would be a 0 and an extra bit.
  CodeStream s(2);
  s.clear().codes({1, 6, 7, 8, 2}).end();
  EXPECT_EQ(decode(s.bytes(), {}, 2), DecodeEnd::end_code);
  std::vector<int> expected(10, 1);
  expected.push_back(2);
  expected.push_back(kUntouched);
  EXPECT_EQ(row(0, 0, 12), expected);
}

TEST_F(Decoder, ClearDirectlyFollowedByEndDrawsNothing) {
  CodeStream s(8);
  s.clear().end().codes({1, 2, 3});
  EXPECT_EQ(decode(s.bytes(), {}, 8), DecodeEnd::end_code);
  EXPECT_EQ(row(0, 0, 3), (std::vector<int>(3, kUntouched)));
}

TEST_F(Decoder, AFullTableStaysAtTwelveBitsUntilAClearCode) {
  // One entry per code: 0, then 1s, until entry 4095 is in (next_free 4096).
  CodeStream s(2);
  s.clear().code(0);
  for (int i = 0; i < 4090; ++i) s.code(1);
  ASSERT_EQ(s.width(), 12);
  // Entry 4095 is "1 1"; no entry is added any more, so 12 bits go on being read, and the
  // clear code brings back 3-bit codes and the first free code 6.
  s.code(4095).code(4095).clear().codes({2, 6}).end();
  ASSERT_EQ(decode(s.bytes(), {}, 2), DecodeEnd::end_code);

  std::vector<int> expected = {0};
  expected.insert(expected.end(), 4090 + 4, 1);
  expected.insert(expected.end(), {2, 2, 2});
  std::vector<int> drawn;
  for (std::size_t i = 0; i < expected.size() + 1; ++i) {
    drawn.push_back(pixel(static_cast<int>(i % 320), static_cast<int>(i / 320)));
  }
  expected.push_back(kUntouched);
  EXPECT_EQ(drawn, expected);
}

TEST_F(Decoder, AnImageWiderThanTheScreenIsClippedAndEveryRowStartsAtItsLeftEdge) {
  CodeStream s(8);
  s.clear();
  const auto colour = [](int i) { return 1 + i % 200; };
  for (int i = 0; i < 800; ++i) s.code(colour(i));
  s.end();
  EXPECT_EQ(decode(s.bytes(), {0, 0, 400, 2}, 8), DecodeEnd::end_code);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(pixel(x, y), colour(y * 400 + x)) << "at (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(pixel(0, 2), kUntouched);
}

TEST_F(Decoder, AnImageAt100And50StartsEveryRowAtColumn100) {
  CodeStream s(8);
  s.clear();
  for (int i = 0; i < 80; ++i) s.code(10 + i);
  s.end();
  EXPECT_EQ(decode(s.bytes(), {100, 50, 40, 2}, 8), DecodeEnd::end_code);
  EXPECT_EQ(vm_->video().pixel(50 * 320 + 100), 10);
  EXPECT_EQ(row(100, 50, 40).back(), 49);
  EXPECT_EQ(row(100, 51, 40).front(), 50);
  EXPECT_EQ(pixel(99, 50), kUntouched);
  EXPECT_EQ(pixel(140, 50), kUntouched);
  EXPECT_EQ(pixel(99, 51), kUntouched);
  EXPECT_EQ(pixel(100, 52), kUntouched);
}

// One pixel per row: the k-th row sent has colour k + 1.
struct InterlaceCase {
  int top, height;
  std::vector<int> rows;  // screen rows in the order they are filled
};

void PrintTo(const InterlaceCase& c, std::ostream* os) {
  *os << "top " << c.top << ", height " << c.height;
}

class Interlace : public Decoder, public ::testing::WithParamInterface<InterlaceCase> {};

TEST_P(Interlace, RowsAreFilledPassByPass) {
  const InterlaceCase& c = GetParam();
  CodeStream s(8);
  s.clear();
  for (std::size_t k = 0; k < c.rows.size(); ++k) s.code(static_cast<int>(k) + 1);
  s.end();
  EXPECT_EQ(decode(s.bytes(), {0, c.top, 1, c.height, true}, 8), DecodeEnd::end_code);
  std::vector<int> drawn(200, kUntouched);
  for (std::size_t k = 0; k < c.rows.size(); ++k) drawn[c.rows[k]] = static_cast<int>(k) + 1;
  for (int y = 0; y < 200; ++y) EXPECT_EQ(pixel(0, y), drawn[y]) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, Interlace,
    ::testing::Values(InterlaceCase{16, 24, {16, 24, 32, 20, 28, 36, 18, 22, 26, 30, 34, 38,
                                             17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39}},
                      // Images too low for some passes: an empty pass is passed over, so no row
                      // lands below the image.
                      InterlaceCase{10, 4, {10, 12, 11, 13}}, InterlaceCase{10, 3, {10, 12, 11}},
                      InterlaceCase{10, 2, {10, 11}},
                      // After the fourth pass the rows go on below the image, two apart.
                      InterlaceCase{0, 5, {0, 4, 2, 1, 3, 5, 7}}));

TEST_F(Decoder, AnInterlacedImageReachingPastRow200StopsWithinTheFirstPass) {
  CodeStream s(8);
  s.clear();
  for (int k = 0; k < 300; ++k) s.code(k % 250 + 1);
  // No end code: decoding must end at the bottom before it needs one.
  const auto bytes = s.bytes(false);
  EXPECT_EQ(decode(bytes, {0, 0, 1, 300, true}, 8), DecodeEnd::bottom_reached);
  for (int y = 0; y < 200; ++y) {
    EXPECT_EQ(pixel(0, y), y % 8 == 0 ? y / 8 + 1 : kUntouched) << "row " << y;
  }
  EXPECT_LT(bytes_read(), bytes.size());
}

TEST_F(Decoder, AnImageTallerThanTheScreenStopsAfterTheCodeThatCompletesRow199) {
  CodeStream s(8);
  s.clear();
  for (int k = 0; k < 199; ++k) s.code(7);
  // The code that completes row 199 carries two pixels: the second, below the screen, is
  // still put (and not stored), and nothing after it is read.
  s.code(258);  // entry 258 is "7 7"
  for (int k = 0; k < 100; ++k) s.code(9);
  const auto bytes = s.bytes(false);
  EXPECT_EQ(decode(bytes, {0, 0, 1, 300}, 8), DecodeEnd::bottom_reached);
  for (int y = 0; y < 200; ++y) ASSERT_EQ(pixel(0, y), 7) << "row " << y;
  EXPECT_EQ(vm_->video().pixel(64000), 0) << "below the screen, not stored";
  EXPECT_LT(bytes_read(), bytes.size());
}

TEST_F(Decoder, ACodeAboveNextFreeLeavesThePictureAsDrawn) {
  CodeStream s(2);
  s.clear().codes({1, 2, 3});
  ASSERT_EQ(s.width(), 4);
  s.code(9).codes({1, 1}).end();  // next_free is 8 when 9 arrives
  EXPECT_EQ(decode(s.bytes(), {}, 2), DecodeEnd::undecodable);
  EXPECT_EQ(row(0, 0, 4), (std::vector<int>{1, 2, 3, kUntouched}));
}

TEST_F(Decoder, AMissingEndCodeIsIllegalFunctionCallWithThePictureDrawn) {
  CodeStream s(2);
  s.clear().codes({1, 2, 3});
  try {
    decode(s.bytes(), {}, 2);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message, "Illegal function call");
  }
  EXPECT_EQ(row(0, 0, 3), (std::vector<int>{1, 2, 3}));
}

TEST_F(Decoder, DataThatEndWithTheFileAreIllegalFunctionCall) {
  // A sub-block of 10 bytes with only 2 in the file: the rest read as 0 (code 0, a black
  // pixel each), then the length byte past the end is 0.
  CodeStream s(8);
  s.clear().code(5);
  auto bytes = s.bytes(false);
  bytes[0] = 10;
  try {
    decode(bytes, {}, 8);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message, "Illegal function call");
  }
  EXPECT_EQ(pixel(0, 0), 5);
  EXPECT_EQ(pixel(1, 0), 0);
}

TEST_F(Decoder, AMinimumCodeSizeAbove11DrawsNothingAndReadsNothing) {
  for (int m : {12, 13, 255}) {
    CodeStream s(8);
    s.clear().codes({1, 2, 3}).end();
    EXPECT_EQ(decode(s.bytes(), {}, m), DecodeEnd::undecodable) << m;
    EXPECT_EQ(bytes_read(), 0u) << m;
    EXPECT_EQ(pixel(0, 0), kUntouched) << m;
  }
}

TEST_F(Decoder, MinimumCodeSize11IsDecoded) {
  CodeStream s(11);
  s.clear().codes({2047, 2050, 300}).end();  // 2050 is next_free: "2047 2047"
  EXPECT_EQ(decode(s.bytes(), {}, 11), DecodeEnd::end_code);
  EXPECT_EQ(row(0, 0, 5), (std::vector<int>{255, 255, 255, 300 & 255, kUntouched}));
}

TEST_F(Decoder, AChainLoopEndsDecodingQuietly) {
  // Code 6 right after a clear code is not a root, yet it becomes old_code, so entry 6 gets
  // prefix 6: a chain that never reaches a root.
  CodeStream s(2);
  s.clear().codes({6, 6, 6, 1}).end();
  EXPECT_EQ(decode(s.bytes(), {}, 2), DecodeEnd::undecodable);
  EXPECT_EQ(row(0, 0, 5), (std::vector<int>{6, 0, 0, 6, kUntouched}));
}

}  // namespace
}  // namespace quorvex
