#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pictures/gif_writer.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::run_tool;
using quorvex::testing::ScratchDir;
using Result = quorvex::testing::ToolResult;

// A 320 x 200 picture of colour 0 with a box of colour 9 over x 100 to 120, y 50 to 60.
void write_picture(const std::filesystem::path& path) {
  GifImage image;
  image.width = 320;
  image.height = 200;
  image.pixels.assign(320 * 200, 0);
  for (int y = 50; y <= 60; ++y)
    for (int x = 100; x <= 120; ++x) image.pixels[y * 320 + x] = 9;
  image.palette.assign(16, Rgb666{});
  image.palette[9] = {21, 21, 63};
  ASSERT_EQ(write_gif87a(path, image), "");
}

TEST(LevelsTool, PrintsTheTableAsJson) {
  ScratchDir dir;
  dir.write("quorvex.lev",
            "2\r\nlevel1.zpk,40,100,280,100\r\n3,7,40,44,Open Field\r\n"
            "level2.zpk, 0.1, 1E10, -2.5, &HFFFF\r\n5, 1, 14, 12, x\"y\\z\xC8\t\r\n");
  const Result r = run_tool("levels quorvex.lev", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"level_count\": 2, \"levels\": [\n"
            "  {\"picture_name\": \"level1.zpk\", \"start_x1\": 40, \"start_y1\": 100, "
            "\"start_x2\": 280, \"start_y2\": 100, \"heading1\": 3, \"heading2\": 7, "
            "\"colour1\": 40, \"colour2\": 44, \"title\": \"Open Field\"},\n"
            "  {\"picture_name\": \"level2.zpk\", \"start_x1\": 0.1, \"start_y1\": 1e+10, "
            "\"start_x2\": -2.5, \"start_y2\": 65535, \"heading1\": 5, \"heading2\": 1, "
            "\"colour1\": 14, \"colour2\": 12, \"title\": \"x\\\"y\\\\z\\u00C8\\u0009\"}\n"
            "]}\n");
}

TEST(LevelsTool, ACountBelowOneListsNoLevelsAndAFractionListsTheWholeRows) {
  ScratchDir dir;
  dir.write("none.lev", "0.5\r\n");
  EXPECT_EQ(run_tool("levels none.lev", dir.path()).out,
            "{\"level_count\": 0.5, \"levels\": []}\n");
  dir.write("some.lev", "1.5,a,1,2,3,4,5,6,7,8,t\r\n");
  const Result r = run_tool("levels some.lev", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("\"level_count\": 1.5"), 1u);
  EXPECT_EQ(r.out.find("\"picture_name\"", r.out.find("\"picture_name\"") + 1), std::string::npos);
}

TEST(LevelsTool, ATableTheReaderRefusesIsItsMessageAndStatusOne) {
  ScratchDir dir;
  dir.write("short.lev", "3\r\na,1,2,3,4,5,6,7,8,t\r\n");
  dir.write("mark.lev", "1,a,1.5%");
  for (const auto& [args, message] : {std::pair{"levels short.lev", "Input past end of file"},
                                      std::pair{"levels --check mark.lev", "Type mismatch"},
                                      std::pair{"levels missing.lev", "File not found"}}) {
    const Result r = run_tool(args, dir.path());
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << args << ": " << r.err;
  }
}

TEST(LevelsTool, CheckIsQuietAndStatusZeroForASoundTable) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "data");
  write_picture(dir.path() / "data" / "field.zpk");
  // Pictures are found beside the table, not in the directory the tool runs in.
  dir.write("data/quorvex.lev",
            "2\r\nfield.zpk,40,100,280,100\r\n3,7,40,44,Open Field\r\n"
            "field,1,1,319,199\r\n5,1,14,255,Corners\r\n");
  write_picture(dir.path() / "data" / "field.gif");
  const Result r = run_tool("levels --check data/quorvex.lev", dir.path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(LevelsTool, CheckWarnsAboutEachFaultOnItsOwnLineWithStatusTwo) {
  ScratchDir dir;
  write_picture(dir.path() / "field.zpk");
  dir.write("bad.zpk", "not a picture");
  const std::string fine = "3,7,40,44,Fine\r\n";
  dir.write("quorvex.lev",
            "12\r\n"
            "field.zpk,0,100,280,100\r\n" +
                fine +                                              // 1: off the field
                "field.zpk,40,100,280,200.5\r\n" + fine +           // 2: off the field
                "field.zpk,40.5,100,110,55\r\n" + fine +            // 3: between pixels; on the box
                "field.zpk,40,100,280,100\r\n0,9,40,44,Fine\r\n" +  // 4: headings
                "field.zpk,40,100,280,100\r\n2.5,7,40,44,Fine\r\n" +  // 5: a fractional heading
                "field.zpk,40,100,280,100\r\n3,7,0,256,Fine\r\n" +    // 6: colours drawn as 0
                "field.zpk,40,100,280,100\r\n3,7,40,44," + std::string(26, 'T') + "\r\n" +
                "field.zpk,40,100,280,100\r\n3,7,40,44," + std::string(39, 'T') + "\r\n" +
                "missing.zpk,40,100,280,100\r\n" + fine +  // 9
                "bad.zpk,40,100,280,100\r\n" + fine +      // 10
                ",40,100,280,100\r\n" + fine +             // 11: no name
                "field.zpk,40,100,280,100\r\n" + fine);    // 12: sound
  const Result r = run_tool("levels --check quorvex.lev", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("{\"level_count\": 12,", 0), 0u);
  EXPECT_EQ(r.err,
            "level count 12: 12 or more levels: the level menu scrolls the title picture up\n"
            "level 1: player 1 starts outside the field at (0, 100)\n"
            "level 2: player 2 starts outside the field at (280, 200.5)\n"
            "level 3: player 1 starts between pixels at (40.5, 100)\n"
            "level 3: player 2 starts on a pixel of colour 9 at (110, 55)\n"
            "level 4: player 1 heading 0 is not one of 1 to 8: the worm keeps the previous "
            "round's step\n"
            "level 4: player 2 heading 9 is not one of 1 to 8: the worm keeps the previous "
            "round's step\n"
            "level 5: player 1 heading 2.5 is not one of 1 to 8: the worm keeps the previous "
            "round's step\n"
            "level 6: player 1 trail colour 0 draws colour 0, which is no obstacle\n"
            "level 6: player 2 trail colour 256 draws colour 0, which is no obstacle\n"
            "level 7: title of 26 characters: more than the 25 that fit inside the level "
            "menu's box\n"
            "level 8: title of 39 characters: the level menu cannot place it and ends the game\n"
            "level 9: picture \"missing.zpk\": File not found\n"
            "level 10: picture \"bad.zpk\": Not a GIF87a file.\n"
            "level 11: no picture name: the game would ask for one on the keyboard\n");
}

TEST(LevelsTool, CheckWarnsThatFourteenLevelsStopTheMenu) {
  ScratchDir dir;
  write_picture(dir.path() / "field.zpk");
  std::string table = "14\r\n";
  for (int i = 0; i < 14; ++i) table += "field.zpk,40,100,280,100\r\n3,7,40,44,Fine\r\n";
  dir.write("quorvex.lev", table);
  const Result r = run_tool("levels --check quorvex.lev", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "level count 14: 14 or more levels: the level menu's box runs off the screen and ends "
            "the game\n");
}

TEST(LevelsTool, CheckWarnsOfTheCountsTheGameRefuses) {
  ScratchDir dir;
  const struct {
    const char* table;
    const char* warnings;
  } cases[] = {
      {"0\r\n", "level count 0: no levels: the game refuses a table with nothing to choose\n"},
      {"0.5\r\n",
       "level count 0.5: no levels: the game refuses a table with nothing to choose\n"
       "level count 0.5: not a whole number: the game refuses it\n"},
      {"1.5,,1,1,1,1,3,3,40,44,t\r\n",
       "level count 1.5: not a whole number: the game refuses it\n"
       "level 1: no picture name: the game would ask for one on the keyboard\n"},
  };
  for (const auto& c : cases) {
    dir.write("quorvex.lev", c.table);
    const Result r = run_tool("levels --check quorvex.lev", dir.path());
    EXPECT_EQ(r.status, 2) << c.table;
    EXPECT_EQ(r.err, c.warnings) << c.table;
  }
}

TEST(LevelsTool, BadArgumentsAreRefused) {
  ScratchDir dir;
  for (const char* args : {"levels", "levels --check", "levels a b", "levels --frobnicate x"}) {
    EXPECT_EQ(run_tool(args, dir.path()).status, 2) << args;
  }
}

}  // namespace
}  // namespace quorvex
