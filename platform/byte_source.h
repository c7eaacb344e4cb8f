#pragma once
// Bytes read in order from an open data file or from memory (tests, fuzzers): the one way the
// picture loader, its decoder and the level table's item reader take their input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quorvex {

class ByteSource {
 public:
  static constexpr int end_of_data = -1;

  // The bytes themselves, which must outlive the source.
  explicit ByteSource(std::span<const std::uint8_t> bytes) : window_(bytes) {}
  // An open file, read in chunks and closed with the source.
  explicit ByteSource(InputFile file);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // The next byte without taking it, or end_of_data.
  int peek() {
    if (pos_ == window_.size() && !refill()) return end_of_data;
    return window_[pos_];
  }
  // Takes the byte peek gave; nothing at the end.
  void advance() {
    if (pos_ < window_.size()) ++pos_;
  }
  // The next byte, or end_of_data.
  int get() {
    const int c = peek();
    advance();
    return c;
  }
  // Up to out.size() bytes; how many came, fewer only at the end. A read error of the file
  // ends the program with "Path/File access error".
  std::size_t read(std::span<std::uint8_t> out);
  // As read, with the bytes past the end given as 0 (picture files read so, and that is no
  // error).
  void read_padded(std::span<std::uint8_t> out);
  // One byte as read_padded gives it.
  std::uint8_t read_file_byte() {
    const int c = get();
    if (c == end_of_data) {
      ++padding_;
      return 0;
    }
    return static_cast<std::uint8_t>(c);
  }

  // How many bytes were taken so far, the zeros past the end included.
  std::size_t position() const { return before_window_ + pos_ + padding_; }
  // How many of them were zeros past the end.
  std::size_t padding() const { return padding_; }
  // The file as messages name it ("NAME in DIRECTORY"); empty for bytes in memory.
  const std::string& where() const { return where_; }

 private:
  // The next chunk of the file as the window; false at the end.
  bool refill();

  std::span<const std::uint8_t> window_;
  std::size_t pos_ = 0;
  std::size_t before_window_ = 0;
  std::size_t padding_ = 0;
  InputFile file_;
  std::string where_;
  bool file_open_ = false;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace quorvex
