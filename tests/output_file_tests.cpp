/*
 * Runs write_output_file on real files and judges it by the string it returns, which is empty on
 * success and otherwise the complete message with the path and the system's reason. Tests that
 * need files work in a ScratchDir, then look at the disk itself: the bytes that landed, and how
 * many entries remain, so a forgotten temporary file shows up as an extra one.
 */
#include "devices/files/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using quorvex::testing::ScratchDir;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts direct entries only, subdirectories included, without going into them.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(OutputFile, AWrittenFileReplacesTheOldOneAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const auto target = dir.write("out.raw", "old");
  EXPECT_EQ(write_output_file(target, std::string_view("new bytes")), "");
  EXPECT_EQ(contents(target), "new bytes");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFile, AFailedWriteGivesTheSystemsReasonAndLeavesNothingBehind) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {dir.path() / "missing" / "out.png", "No such file or directory"},
      {dir.path() / "folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_output_file(c.path, std::string_view("bytes")),
              "cannot write " + c.path.string() + ": " + c.message);
  }
  // The one entry is the folder made above; neither failed write may add a second, in the
  // directory or inside that folder.
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(OutputFile, AFullDeviceIsReportedWithTheSystemsReason) {
  // A device cannot be replaced by a rename, so it is written in place; /dev/full refuses
  // every byte as a full disk does.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(write_output_file("/dev/full", std::string_view("bytes")),
            "cannot write /dev/full: No space left on device");
}

// Replacing the path itself would turn the link into a plain file and leave real.raw with its old
// bytes, so both are checked.
TEST(OutputFile, ALinkIsWrittenThroughAndStaysALink) {
  ScratchDir dir;
  const auto target = dir.write("real.raw", "old");
  fs::create_symlink(target, dir.path() / "link.raw");
  EXPECT_EQ(write_output_file(dir.path() / "link.raw", std::string_view("new")), "");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.raw"));
  EXPECT_EQ(contents(target), "new");
}

}  // namespace
}  // namespace quorvex
