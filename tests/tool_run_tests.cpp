#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fixture_data.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::run_tool;

// Past the logo and the title with a key each, into the level menu, and at tick 100 into a
// match on the fixture's level, whose frame k is tick 100 + k.
const char* const into_the_match = "40 key Space\n50 key Space\n60 key Enter\n100 key Enter\n";

TEST(ToolRun, ScriptedShotsAndCloseEndTheRunWithStatusZero) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  dir.write("script", std::string("# into the first round\n") + into_the_match +
                          "110 shot mid.raw\n140 close\n");
  // Shot paths are relative to where run starts, not to the data directory.
  std::filesystem::create_directory(dir.path() / "shots");
  const auto r = run_tool("run --dir .. --script ../script", dir.path() / "shots");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");  // the program ended on the graphics screen
  std::ifstream mid(dir.path() / "shots" / "mid.raw", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(mid), {});
  ASSERT_EQ(bytes.size(), 64000u + 768u);
  // After frame 9 worm 1's trail runs from (19, 50) to (10, 50).
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[50 * 320 + 10]), 40);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[50 * 320 + 9]), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[150 * 320 + 10]), 44);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), quorvex::testing::field_colour);
}

TEST(ToolRun, QuittingPrintsTheClosingTextScreenAndEndsWithStatusZero) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  // Down twice to "Quit Quorvex", Enter, and a key after the closing picture's five seconds.
  dir.write("script",
            "40 key Space\n50 key Space\n60 key Down\n61 key Down\n62 key Enter\n"
            "200 key Space\n");
  const auto r = run_tool("run --script script --final-shot end.raw", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string expected = std::string(quorvex::testing::screen_image_line) + "\n";
  for (int row = 2; row <= 25; ++row) expected += "\n";
  EXPECT_EQ(r.out, expected);
  // The final shot is the text screen the game ended on: the screen image's first row.
  std::ifstream end(dir.path() / "end.raw", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(end), {});
  ASSERT_EQ(bytes.size(), 4000u);
  const std::string_view line = quorvex::testing::screen_image_line;
  for (std::size_t i = 0; i < line.size(); ++i) EXPECT_EQ(bytes[i * 2], line[i]) << i;
}

TEST(ToolRun, AFinalShotThatCannotBeWrittenIsAFailureOfTheRun) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  const auto r = run_tool("run --max-ticks 5 --final-shot missing/end.png", dir.path());
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot write missing/end.png: No such file or directory"),
            std::string::npos)
      << r.err;
}

TEST(ToolRun, TheTickLimitEndsTheRunWithStatusThree) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  EXPECT_EQ(run_tool("run --max-ticks 30", dir.path()).status, 3);
}

TEST(ToolRun, AMissingPictureEndsTheRunWithItsMessage) {
  quorvex::testing::ScratchDir dir;
  // Named: without --dir the run would find the game's own data beside the tool.
  const auto r = run_tool("run --dir .", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File not found"), std::string::npos) << r.err;
}

TEST(ToolRun, BadArgumentsAreRefused) {
  for (const char* args : {"run --time 25:00:00.00", "run --max-ticks x",
                           "run --script /nonexistent", "run --frobnicate", "nosuchcommand"}) {
    EXPECT_EQ(run_tool(args).status, 2) << args;
  }
}

}  // namespace
}  // namespace quorvex
