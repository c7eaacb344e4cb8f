#pragma once
// The bytes of a message: a writer, and a reader that fails rather than read past the end.
// Integers are little-endian; a text is its length's byte, then its bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::net {

// Ticks as far as any run counts them (input/counted_time.h's limit), so that no tick a peer
// names overflows the arithmetic done on it.
constexpr std::int64_t kLastTick = 10'000'000;

class Writer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) { unsigned_le(v, 2); }
  void u32(std::uint32_t v) { unsigned_le(v, 4); }
  void i64(std::int64_t v) { unsigned_le(static_cast<std::uint64_t>(v), 8); }
  // The double's bits by memcpy rather than std::bit_cast, which the web page's C++ library
  // lacks.
  void f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    unsigned_le(bits, 8);
  }
  void bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  // A string of at most 255 bytes, after its length.
  void text(std::string_view s) {
    u8(static_cast<std::uint8_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> finish() { return std::move(bytes_); }

 private:
  void unsigned_le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads forward; any read past the end fails the reader, and every read after a failure gives
// zeros, so a parser checks ok() once at the end and never acts on what it read before then.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == bytes_.size(); }
  void fail() { ok_ = false; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(unsigned_le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(unsigned_le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(unsigned_le(4)); }
  std::int64_t i64() { return static_cast<std::int64_t>(unsigned_le(8)); }
  double f64() {
    const std::uint64_t bits = unsigned_le(8);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  void bytes(std::span<std::uint8_t> out) {
    if (!advance(out.size())) {
      std::memset(out.data(), 0, out.size());
      return;
    }
    std::memcpy(out.data(), bytes_.data() + at_ - out.size(), out.size());
  }
  // A string after its length, refused when longer than `longest`.
  std::string text(std::size_t longest) {
    const std::size_t n = u8();
    if (n > longest || !advance(n)) {
      fail();
      return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at_ - n), n);
  }
  // Every byte left, which the reader then stands past.
  std::span<const std::uint8_t> rest() {
    if (!ok_) return {};
    const auto out = bytes_.subspan(at_);
    at_ = bytes_.size();
    return out;
  }
  // A tick number: from `lowest` to the last tick any run counts.
  std::int64_t tick(std::int64_t lowest) {
    const std::int64_t t = i64();
    if (t < lowest || t > kLastTick) fail();
    return t;
  }

 private:
  bool advance(std::size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  std::uint64_t unsigned_le(int n) {
    if (!advance(static_cast<std::size_t>(n))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{bytes_[at_ - n + i]} << (8 * i);
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace quorvex::net
