/*
 * Runs the tool's `levels` command on small level tables written into a scratch directory and
 * compares its output, error text and exit status with exact expectations. The tests cover
 * printing a table as JSON, the warnings that --check gives, tables that cannot be read, and wrong
 * arguments. Some warnings depend on the picture a level names, so picture() encodes one whose box
 * and colour table give known answers. Files must be written before the run, and the first
 * snapshot() taken after all of them, or the set-up itself would count as a change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "gif/gif_writer.h"
#include "platform/fatal_error.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::run_tool;
using quorvex::testing::ScratchDir;
using Result = quorvex::testing::ToolResult;

// A 320 x 200 picture of colour 0 with a box of colour 9 over x 100 to 120, y 50 to 60, and a
// table of `colours` colours, all different but entry 20, which shows as the field's colour 0.
std::string picture(int colours) {
  GifImage image;
  image.width = 320;
  image.height = 200;
  // Pixels are stored row by row, so (x, y) is at y * 320 + x. The start (110, 55) that a case
  // below puts on the box is index 55 * 320 + 110 = 17710.
  image.pixels.assign(320 * 200, 0);
  // Both bounds are inclusive: the box is 21 pixels wide and 11 high.
  for (int y = 50; y <= 60; ++y)
    for (int x = 100; x <= 120; ++x) image.pixels[y * 320 + x] = 9;
  for (int i = 0; i < colours; ++i) {
    // The pair (i % 64, i / 64) differs for every i, which keeps the entries apart. The division
    // is done first and drops the remainder: entry 70 becomes {6, 21, 0}, and entry 255 becomes
    // {63, 61, 0}.
    image.palette.push_back(
        {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 64 * 20 + 1), 0});
  }
  // Without this copy entry 20 would be {20, 1, 0}, and no trail colour other than 0 would look
  // like the field. The guard keeps the 16-colour picture from being indexed past its end.
  if (colours > 20) image.palette[20] = image.palette[0];
  const std::vector<std::uint8_t> bytes = encode_gif87a(image);
  return std::string(bytes.begin(), bytes.end());
}

TEST(LevelsTool, PrintsTheTableAsJson) {
  ScratchDir dir;
  // The second level tries the less usual forms: blanks after commas, a fraction without its own
  // exponent, 1E10, a negative number and &HFFFF, which must come out as 65535. Its title holds a
  // quote, a backslash, the byte C8 and a tab, each of which JSON output has to escape.
  dir.write("quorvex.lev",
            "2\r\nlevel1.zpk,40,100,280,100\r\n3,7,40,44,Open Field\r\n"
            "level2.zpk, 0.1, 1E10, -2.5, &HFFFF\r\n5, 1, 14, 12, x\"y\\z\xC8\t\r\n");
  const Result r = run_tool("levels quorvex.lev", dir.path());
  // Status 0 and no error text, although level 2 starts far outside the field and neither picture
  // exists here: without --check the values are printed, not judged.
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
  // A count of 0.5 asks for no complete level, so the table needs no items after it, yet the count
  // is printed as it was read.
  dir.write("none.lev", "0.5\r\n");
  EXPECT_EQ(run_tool("levels none.lev", dir.path()).out,
            "{\"level_count\": 0.5, \"levels\": []}\n");
  // The count and ten items, which is exactly one level. Rounding 1.5 up to 2 would make the
  // reader run out of data.
  dir.write("some.lev", "1.5,a,1,2,3,4,5,6,7,8,t\r\n");
  const Result r = run_tool("levels some.lev", dir.path());
  EXPECT_EQ(r.status, 0);
  // Position 1, because the opening brace is at 0.
  EXPECT_EQ(r.out.find("\"level_count\": 1.5"), 1u);
  // The second search starts one character after the first hit, so the key of a second level would
  // be found.
  EXPECT_EQ(r.out.find("\"picture_name\"", r.out.find("\"picture_name\"") + 1), std::string::npos);
}

// Every file under dir with its bytes, to show that the tool leaves them as they were.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Names relative to dir.
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (!entry.is_regular_file()) {
      // Directories get a marker instead of contents, so one that is added or removed also changes
      // the map.
      files[name] = "(not a file)";
      continue;
    }
    // Binary mode matters where text mode translates line ends: a change between CR LF and LF must
    // not go unnoticed.
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Taking the wording from fatal_report_text lets the cases state which message is expected without
// repeating how it is framed.
std::string report(const char* message) { return fatal_report_text(message) + "\n"; }

TEST(LevelsTool, ReportsEachTableAsALevelAuthorNeedsAndLeavesTheFilesAsTheyWere) {
  // The second line of a level: two headings, two trail colours and the title. With the 256-colour
  // picture nothing in it calls for a warning, so a case that uses it shows only the fault it
  // plants elsewhere.
  const std::string fine = "3,7,40,44,Fine\r\n";
  // The first line of a level: the picture, then x and y of both starts. (40, 100) and (280, 100)
  // are inside the field and clear of the box.
  const std::string start = "field.zpk,40,100,280,100\r\n";
  const struct {
    const char* name;
    std::string table;  // written as quorvex.lev, unless the arguments name another file
    const char* args;
    // The expected error text, with DIR standing for the scratch directory. Item numbers in it
    // count level_count as 1 and ten items per level, so level n begins at item 10 * (n - 1) + 2:
    // level 3 at 22, and the title of level 1 is item 11.
    std::string err;
    // 0 when there is nothing to report, 1 when the table cannot be read to its end, 2 when it was
    // read but has warnings. A read error wins: the LF case that also runs out of items gives 1.
    int status;
  } cases[] = {
      {"a sound table, its pictures beside it, a blank line after the last item",
       "2\r\nfield.zpk,40,100,280,100\r\n3,7,40,44,Open Field\r\nfield,1,1,319,199\r\n"
       "5,1,14,255,Corners\r\n\r\n",
       "levels --check quorvex.lev", "", 0},
      {"every fault of a level, each named by its level and item",
       "11\r\n"
       "field.zpk,0,100,280,100\r\n" +
           fine +                                                  // 1: off the field
           "field.zpk,40,100,280,200.5\r\n" + fine +               // 2: off the field
           "field.zpk,40.5,100,110,55\r\n" + fine +                // 3: between pixels; on the box
           start + "0,9,40,44,Fine\r\n" +                          // 4: headings
           start + "2.5,7,40,44,Fine\r\n" +                        // 5: a fractional heading
           start + "3,7,0,256,Fine\r\n" +                          // 6: colours drawn as 0
           start + "3,7,40,44," + std::string(26, 'T') + "\r\n" +  // 7, 8: long titles
           start + "3,7,40,44," + std::string(39, 'T') + "\r\n" + "missing.zpk,40,100,280,100\r\n" +
           fine +                                 // 9
           "bad.zpk,40,100,280,100\r\n" + fine +  // 10
           ",40,100,280,100\r\n" + fine,          // 11: no name
       "levels --check quorvex.lev",
       "level 1, start_x1: 0: outside the field (1 to 319)\n"
       "level 2, start_y2: 200.5: outside the field (1 to 199)\n"
       "level 3, start_x1: 40.5: between two pixels\n"
       "level 3, start_x2, start_y2: (110, 55): on a pixel of colour 9 of the picture\n"
       "level 4, heading1: 0: not one of 1 to 8: the worm keeps the previous round's step\n"
       "level 4, heading2: 9: not one of 1 to 8: the worm keeps the previous round's step\n"
       "level 5, heading1: 2.5: not one of 1 to 8: the worm keeps the previous round's step\n"
       "level 6, colour1: 0: draws colour 0, which is no obstacle\n"
       "level 6, colour2: 256: outside 0 to 255: drawn as colour 0, which is no obstacle\n"
       "level 7, title: \"TTTTTTTTTTTTTTTTTTTTTTTTTT\": 26 characters, more than the 25 that "
       "fit inside the level menu's box\n"
       "level 8, title: \"TTTTTTTTTTTTTTTTTTTTTTTTTTTTT\"...: 39 characters: the level menu "
       "cannot place it and ends the game\n"
       "level 9, picture_name: \"missing.zpk\": File not found (cannot open missing.zpk in DIR: "
       "No such file or directory)\n"
       "level 10, picture_name: \"bad.zpk\": Not a GIF87a file. (bad.zpk in DIR: it is not a GIF "
       "file: it does not begin with GIF87a)\n"
       "level 11, picture_name: \"\": no picture name: the game would ask for one on the "
       "keyboard\n",
       2},
      {"trail colours against the picture, the same start twice, the file actually opened",
       "4\r\n"
       "small.zpk,40,100,280,100\r\n3,7,15,16,Small\r\n"   // 16 colours: 16 is beyond
       "field.zpk,40,100,40,100.2\r\n3,7,20,300,Same\r\n"  // 20 shows as the field; 300 is 44
       "pictures,40,100,280,100\r\n" +
           fine +  // a directory: opens pictures.gif
           "a-very-long-picture-name-that-goes-on-and-on.zpk,40,100,280,100\r\n" + fine,
       "levels --check quorvex.lev",
       "level 1, colour2: 16: beyond the picture's 16 colours: the trail shows in whatever "
       "colour the screen before left there\n"
       "level 2, start_y2: 100.2: between two pixels\n"
       "level 2, start_x2, start_y2: (40, 100.2): player 1 starts on the same pixel\n"
       "level 2, colour1: 20: the same colour as the field (colour 0 of the picture): the "
       "trail cannot be seen\n"
       "level 2, colour2: 300: outside 0 to 255: drawn as colour 44\n"
       "level 3, picture_name: \"pictures\" (opens \"pictures.gif\"): File not found (cannot open "
       "pictures.gif in DIR: No such file or directory)\n"
       "level 4, picture_name: \"a-very-long-picture-name-that\"...: File not found (cannot open "
       "a-very-long-picture-name-that-goes-on-and-on.zpk in DIR: No such file or directory)\n",
       2},
      {"picture names that leave the table's directory, warned of and opened all the same",
       "3\r\n/nonexistent/field.zpk,40,100,280,100\r\n" + fine +
           "../quorvex-no-such-picture.zpk,40,100,280,100\r\n" + fine +
           // Down into a folder and back up again stays inside.
           "pictures/../field.zpk,40,100,280,100\r\n" + fine,
       "levels --check quorvex.lev",
       "level 1, picture_name: \"/nonexistent/field.zpk\": outside the data directory (an "
       "absolute path): the level works only where that file is too\n"
       "level 1, picture_name: \"/nonexistent/field.zpk\": Path not found (cannot open "
       "/nonexistent/field.zpk: there is no directory /nonexistent)\n"
       "level 2, picture_name: \"../quorvex-no-such-picture.zpk\": outside the data directory (a "
       "path that climbs out with ..): the level works only where that file is too\n"
       "level 2, picture_name: \"../quorvex-no-such-picture.zpk\": File not found (cannot open "
       "../quorvex-no-such-picture.zpk in DIR: No such file or directory)\n",
       2},
      {"lines ended by LF alone, said once instead of their symptoms",
       // Read as N = 1 and a level of a picture "40" starting at (100, 280), and so on.
       "1\nfield.zpk,40,100,280,100\n3,7,40,44,Open Field\nmore,items\n",
       "levels --check quorvex.lev",
       "quorvex.lev, line 1: the line ends with LF alone; the game needs CR LF line ends, and "
       "reads a number at the end of a line together with the next line (from level_count "
       "on)\n",
       2},
      {"a blank line, said once; the levels before it are still checked",
       "3\r\nfield.zpk,0,100,280,100\r\n" + fine + "\r\n" + start + fine + start + fine,
       "levels --check quorvex.lev",
       "quorvex.lev, line 4: a blank line is an empty item to the game (level 2, "
       "picture_name), and every item after it moves one place\n"
       "level 1, start_x1: 0: outside the field (1 to 319)\n",
       2},
      {"fourteen levels stop the menu",
       [&] {
         // Fourteen complete, sound levels, so the reader finds every item and the count alone is
         // left to warn of.
         std::string t = "14\r\n";
         for (int i = 0; i < 14; ++i) t += start + fine;
         return t;
       }(),
       "levels --check quorvex.lev",
       "level_count: 14: 14 or more levels: the level menu's box runs off the screen and ends "
       "the game\n",
       2},
      {"too few levels: the game's message, then where the reader stood",
       "3\r\n" + start + fine + start + fine, "levels quorvex.lev",
       report("Input past end of file") +
           "quorvex.lev, line 6: the reader stood at item 22 (level 3, picture_name), at the "
           "end of the data\n",
       1},
      {"a misused type mark, with the line it is on", "1\r\na,1.5%,2", "levels --check quorvex.lev",
       report("Type mismatch") +
           "quorvex.lev, line 2: the reader stood at item 3 (level 1, start_x1)\n",
       1},
      {"LF alone that runs the items out: the read error and its cause",
       "2\nfield.zpk,40,100,280,100\n3,7,40,44,Open Field\n", "levels --check quorvex.lev",
       report("Input past end of file") +
           "quorvex.lev, line 4: the reader stood at item 11 (level 1, title), at the end of "
           "the data\n"
           "quorvex.lev, line 1: the line ends with LF alone; the game needs CR LF line ends, "
           "and reads a number at the end of a line together with the next line (from "
           "level_count on)\n",
       1},
      {"a missing table", "", "levels --check other.lev",
       report("File not found") + "cannot open other.lev in DIR: No such file or directory\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so nothing carries over from the one before.
    ScratchDir dir;
    dir.write("field.zpk", picture(256));
    // For the level that names its picture just "field": a name without an extension is opened
    // with .gif added.
    dir.write("field.gif", picture(256));
    dir.write("small.zpk", picture(16));
    dir.write("bad.zpk", "not a picture");
    // Serves two cases: the name "pictures" must lead to pictures.gif and not to this directory,
    // and pictures/../field.zpk needs a real folder to pass through.
    std::filesystem::create_directory(dir.path() / "pictures");
    // For the missing-table case this writes an empty file that the arguments do not name.
    dir.write("quorvex.lev", c.table);
    const auto before = snapshot(dir.path());
    const Result r = run_tool(c.args, dir.path());
    // DIR: the table's directory, as the messages name it.
    const std::string shown = std::filesystem::absolute(dir.path()).lexically_normal().string();
    std::string err = c.err;
    // Moving on by the length of the inserted path keeps the search out of it; a scratch path that
    // itself contained DIR would otherwise be replaced again without end.
    for (std::size_t at = 0; (at = err.find("DIR", at)) != std::string::npos; at += shown.size()) {
      err.replace(at, 3, shown);
    }
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, c.status);
    // Output is empty exactly when reading failed. Warnings do not suppress it, and a table that
    // breaks off at level 3 must not leave the first two levels printed.
    EXPECT_EQ(r.out.empty(), c.status == 1) << r.out;
    // Comparing whole maps also catches files the tool might create or delete.
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A count of 0.5 breaks two rules, being below one and not whole, and gets both warnings in that
// order. With 1.5 the one whole level is still checked, and its empty picture name is reported
// without an attempt to open a file.
TEST(LevelsTool, CheckWarnsOfTheCountsTheGameRefuses) {
  ScratchDir dir;
  const struct {
    const char* table;
    const char* warnings;
  } cases[] = {
      {"0\r\n", "level_count: 0: no levels: the game refuses a table with nothing to choose\n"},
      {"0.5\r\n",
       "level_count: 0.5: no levels: the game refuses a table with nothing to choose\n"
       "level_count: 0.5: not a whole number: the game refuses it\n"},
      {"1.5,,1,1,2,2,3,3,40,44,t\r\n",
       "level_count: 1.5: not a whole number: the game refuses it\n"
       "level 1, picture_name: \"\": no picture name: the game would ask for one on the "
       "keyboard\n"},
  };
  for (const auto& c : cases) {
    dir.write("quorvex.lev", c.table);
    const Result r = run_tool("levels --check quorvex.lev", dir.path());
    EXPECT_EQ(r.status, 2) << c.table;
    EXPECT_EQ(r.err, c.warnings) << c.table;
  }
}

// No table, an option without a table, two tables and an unknown option. The status is 2, the same
// as for a table with warnings, so the status alone does not tell the two apart.
TEST(LevelsTool, BadArgumentsAreRefused) {
  ScratchDir dir;
  for (const char* args : {"levels", "levels --check", "levels a b", "levels --frobnicate x"}) {
    EXPECT_EQ(run_tool(args, dir.path()).status, 2) << args;
  }
}

}  // namespace
}  // namespace quorvex
