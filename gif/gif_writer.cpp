#include "gif/gif_writer.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace quorvex {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

void put_word(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Codes packed least significant bit first into sub-blocks of up to 255 bytes.
class CodePacker {
 public:
  explicit CodePacker(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(int code, int width) {
    buffer_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      put_byte(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  void finish() {
    if (bits_ > 0) put_byte(static_cast<std::uint8_t>(buffer_ & 0xFF));
    bits_ = 0;
    buffer_ = 0;
    flush_block();
    out_.push_back(0);
  }

 private:
  void put_byte(std::uint8_t b) {
    block_[block_length_++] = b;
    if (block_length_ == block_.size()) flush_block();
  }
  void flush_block() {
    if (block_length_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(block_length_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + block_length_);
    block_length_ = 0;
  }

  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, 255> block_{};
  std::size_t block_length_ = 0;
  std::uint32_t buffer_ = 0;
  int bits_ = 0;
};

// The encoder keeps the decoder's view of the table beside its own: the decoder adds each
// entry one code later than the encoder (it learns the entry's last pixel from the next
// code), and widens its codes when its next free code passes the mask. Every code is written
// with the width the decoder will read it with.
class LzwEncoder {
 public:
  LzwEncoder(CodePacker& packer, int min_code_size)
      : packer_(packer),
        clear_code_(1 << min_code_size),
        end_code_(clear_code_ + 1),
        first_free_(clear_code_ + 2),
        min_code_size_(min_code_size),
        width_(min_code_size + 1),
        children_(table()) {}
  ~LzwEncoder() { forget(); }
  LzwEncoder(const LzwEncoder&) = delete;
  LzwEncoder& operator=(const LzwEncoder&) = delete;

  void encode(const std::vector<std::uint8_t>& pixels) {
    clear();
    if (pixels.empty()) {
      emit(end_code_);
      return;
    }
    int string = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
      const int p = pixels[i];
      const std::size_t link =
          (static_cast<std::size_t>(string) << 8) | static_cast<std::size_t>(p);
      if (children_[link] != 0) {
        string = children_[link];
        continue;
      }
      emit(string);
      if (next_code_ < kMaxCodes) {
        children_[link] = static_cast<std::uint16_t>(next_code_++);
        touched_.push_back(static_cast<std::uint32_t>(link));
      } else {
        // The decoder has just added its last entry (4095) for the code above: the table is
        // full on both sides, and a clear code starts both afresh.
        clear();
      }
      string = p;
    }
    emit(string);
    emit(end_code_);
  }

 private:
  void clear() {
    emit(clear_code_);
    forget();
    next_code_ = first_free_;
  }

  void emit(int code) {
    packer_.put(code, width_);
    if (code == clear_code_) {
      decoder_next_free_ = first_free_;
      width_ = min_code_size_ + 1;
      after_clear_ = true;
    } else if (code != end_code_) {
      if (!after_clear_ && decoder_next_free_ < kMaxCodes) {
        ++decoder_next_free_;
        if (decoder_next_free_ > (1 << width_) - 1 && width_ < kMaxWidth) ++width_;
      }
      after_clear_ = false;
    }
  }

  // The 2 MiB table of every encoder on this thread, all zeros between encodings: an
  // animation's small frames would otherwise each pay for clearing it whole.
  static std::vector<std::uint16_t>& table() {
    thread_local std::vector<std::uint16_t> t(static_cast<std::size_t>(kMaxCodes) << 8, 0);
    return t;
  }
  void forget() {
    for (std::uint32_t link : touched_) children_[link] = 0;
    touched_.clear();
  }

  CodePacker& packer_;
  const int clear_code_, end_code_, first_free_, min_code_size_;
  int width_;
  // children_[string * 256 + pixel]: the code of that string extended by that pixel, 0 for
  // none (no code below first_free is ever an extension).
  std::vector<std::uint16_t>& children_;
  std::vector<std::uint32_t> touched_;  // the entries set since the last clear
  int next_code_ = 0;
  int decoder_next_free_ = 0;
  bool after_clear_ = true;
};

void check(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

bool is_word(int v) { return v >= 0 && v <= 0xFFFF; }

}  // namespace

void append_lzw_image_data(std::vector<std::uint8_t>& out, int min_code_size,
                           const std::vector<std::uint8_t>& pixels) {
  CodePacker packer(out);
  LzwEncoder(packer, min_code_size).encode(pixels);
  packer.finish();
}

std::vector<std::uint8_t> encode_gif87a(const GifImage& image) {
  check(is_word(image.left) && is_word(image.top) && is_word(image.width) &&
            is_word(image.height) && is_word(image.screen_width) && is_word(image.screen_height),
        "GIF position or size outside 0 to 65535");
  check(image.pixels.size() ==
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
        "GIF pixel count is not width x height");
  check(image.palette.size() <= 256, "GIF palette of more than 256 colours");

  // Table size 2^(s+1) >= the palette's size; no table means pixels of all 256 values.
  int s = 0;
  while ((2u << s) < image.palette.size()) ++s;
  const int table_size = image.palette.empty() ? 256 : 2 << s;
  for (std::uint8_t p : image.pixels) check(p < table_size, "GIF pixel beyond the colour table");
  // Codes start one bit wider than the colours they carry; 2 bits is the format's least.
  const int min_code_size = image.palette.empty() ? 8 : std::max(2, s + 1);

  std::vector<std::uint8_t> out;
  for (char c : std::string_view("GIF87a")) out.push_back(static_cast<std::uint8_t>(c));
  put_word(out, image.screen_width);
  put_word(out, image.screen_height);
  // Bits 4 to 6: the colour resolution, given as the table's; the loader does not use it.
  out.push_back(static_cast<std::uint8_t>(image.palette.empty() ? 0 : 0x80 | (s << 4) | s));
  out.push_back(image.background);
  out.push_back(0);
  if (!image.palette.empty()) {
    for (int i = 0; i < table_size; ++i) {
      const Rgb666 c = static_cast<std::size_t>(i) < image.palette.size()
                           ? image.palette[static_cast<std::size_t>(i)]
                           : Rgb666{};
      out.push_back(component_to_file(c.red));
      out.push_back(component_to_file(c.green));
      out.push_back(component_to_file(c.blue));
    }
  }

  out.push_back(',');
  put_word(out, image.left);
  put_word(out, image.top);
  put_word(out, image.width);
  put_word(out, image.height);
  out.push_back(image.interlaced ? 0x40 : 0x00);
  out.push_back(static_cast<std::uint8_t>(min_code_size));

  // Rows in the order the decoder fills them: the four interlace passes, or top to bottom.
  std::vector<std::uint8_t> ordered;
  ordered.reserve(image.pixels.size());
  const auto add_row = [&](int y) {
    const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
    ordered.insert(ordered.end(), begin, begin + image.width);
  };
  if (image.interlaced) {
    constexpr int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = starts[pass]; y < image.height; y += steps[pass]) add_row(y);
    }
  } else {
    for (int y = 0; y < image.height; ++y) add_row(y);
  }

  append_lzw_image_data(out, min_code_size, ordered);
  out.push_back(';');
  return out;
}

std::string write_gif87a(const std::filesystem::path& path, const GifImage& image) {
  const std::vector<std::uint8_t> bytes = encode_gif87a(image);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return "cannot create " + path.string();
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return "cannot write " + path.string();
  return {};
}

GifImage capture_screen(const VideoMemory& video) {
  GifImage image;
  image.width = VideoMemory::width;
  image.height = VideoMemory::height;
  image.pixels.assign(video.graphics(), video.graphics() + VideoMemory::visible_size);
  image.palette.resize(VideoMemory::palette_entries);
  for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = video.palette(i);
  return image;
}

}  // namespace quorvex
