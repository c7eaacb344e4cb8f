#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::run_tool;

TEST(ToolRun, ScriptedShotsAndCloseEndTheRunWithStatusZero) {
  quorvex::testing::ScratchDir dir;
  dir.write("script",
            "# the first round, head-on\n60 shot mid.raw\n130 shot after.raw\n140 close\n");
  // Shot paths are relative to where run starts.
  const auto r = run_tool("run --dir / --script script", dir.path());
  EXPECT_EQ(r.status, 0);
  std::ifstream mid(dir.path() / "mid.raw", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(mid), {});
  ASSERT_EQ(bytes.size(), 64000u + 768u);
  // After frame 60 both trails are 60 pixels long and the palette is the default one.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[100 * 320 + 100]), 40);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[100 * 320 + 101]), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[100 * 320 + 220]), 44);
  EXPECT_EQ(bytes[64000 + 15 * 3], 63);
  // The round ended at tick 120 and the next one started on a cleared screen.
  std::ifstream after(dir.path() / "after.raw", std::ios::binary);
  const std::string later(std::istreambuf_iterator<char>(after), {});
  ASSERT_EQ(later.size(), 64768u);
  EXPECT_EQ(static_cast<std::uint8_t>(later[100 * 320 + 100]), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(later[100 * 320 + 45]), 40);
}

TEST(ToolRun, TheTickLimitEndsTheRunWithStatusThree) {
  EXPECT_EQ(run_tool("run --max-ticks 30").status, 3);
}

TEST(ToolRun, BadArgumentsAreRefused) {
  for (const char* args : {"run --time 25:00:00.00", "run --max-ticks x",
                           "run --script /nonexistent", "run --frobnicate", "nosuchcommand"}) {
    EXPECT_EQ(run_tool(args).status, 2) << args;
  }
}

}  // namespace
}  // namespace quorvex
