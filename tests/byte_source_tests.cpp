#include "platform/byte_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::ScratchDir;

// Bytes 0, 1, ..., 250, 0, 1, ...: a pattern that shows a byte out of place.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
  return v;
}

// Everything a source gives when read in the mixed way the readers use it: single bytes, peeks,
// and runs of growing length, padded past the end.
std::vector<int> drain(ByteSource& source, std::size_t total) {
  std::vector<int> out;
  std::size_t run = 1;
  while (out.size() < total) {
    const int peeked = source.peek();
    const int got = source.get();
    EXPECT_EQ(peeked, got) << "at " << out.size();
    out.push_back(got);
    std::vector<std::uint8_t> chunk(run);
    source.read_padded(chunk);
    out.insert(out.end(), chunk.begin(), chunk.end());
    run = run * 3 % 40000 + 1;
  }
  out.resize(total);
  return out;
}

TEST(ByteSource, AFileAndTheSameBytesInMemoryReadAlikeAcrossChunks) {
  // Several of the file reader's chunks and a ragged end.
  const std::vector<std::uint8_t> bytes = pattern(70001);
  ScratchDir dir;
  dir.write("data.bin", std::string(bytes.begin(), bytes.end()));
  ByteSource from_file(open_for_reading(dir.path(), "data.bin"));
  ByteSource from_memory(bytes);

  std::vector<int> expected(bytes.begin(), bytes.end());
  const std::vector<int> got_file = drain(from_file, bytes.size());
  const std::vector<int> got_memory = drain(from_memory, bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(got_file[i], expected[i]) << "file, byte " << i;
    ASSERT_EQ(got_memory[i], expected[i]) << "memory, byte " << i;
  }
}

TEST(ByteSource, BytesPastTheEndReadAsZeroAndCountInThePosition) {
  const std::vector<std::uint8_t> bytes = {7, 8, 9};
  ByteSource source(bytes);
  std::vector<std::uint8_t> out(5, 99);
  source.read_padded(out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{7, 8, 9, 0, 0}));
  EXPECT_EQ(source.read_file_byte(), 0);
  EXPECT_EQ(source.position(), 6u);
  // The unpadded reads say where the data end.
  EXPECT_EQ(source.peek(), ByteSource::end_of_data);
  EXPECT_EQ(source.get(), ByteSource::end_of_data);
  EXPECT_EQ(source.read(out), 0u);
}

TEST(ByteSource, AnEmptyFileEndsAtOnce) {
  ScratchDir dir;
  dir.write("empty", "");
  ByteSource source(open_for_reading(dir.path(), "empty"));
  EXPECT_EQ(source.peek(), ByteSource::end_of_data);
  std::vector<std::uint8_t> out(3, 99);
  EXPECT_EQ(source.read(out), 0u);
  source.read_padded(out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0}));
}

}  // namespace
}  // namespace quorvex
