#pragma once
// SHA-256 (FIPS 180-4), for the digests a game log keeps of the data files the game read (a
// replay on other files would silently be another game), and those a network game's two
// machines compare: of their data files before it starts, of their machines while it runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvex {

class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  // The digest of everything given; the object is spent after it.
  std::array<std::uint8_t, 32> finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t block_length_ = 0;
  std::uint64_t total_bytes_ = 0;
};

// 64 lower-case hexadecimal digits.
std::string to_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

// The digest of a file's contents in hex, or nullopt with `error` set to why it could not be
// read ("No such file or directory").
std::optional<std::string> sha256_of_file(const std::filesystem::path& path, std::string& error);

}  // namespace quorvex
