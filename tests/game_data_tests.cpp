// The game's own data as make-data writes it, judged by what the game and its players need:
// every file there and the same every run, pictures the loader takes, a level table the
// author's check passes, starts that give both worms a fair first second, colours the boxes
// and trails can be seen in, and a closing screen image of the right shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow/level_table.h"
#include "flow/menu_layout.h"
#include "match/worm.h"
#include "platform/byte_source.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::run_tool;
using quorvex::testing::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

const char* const screens[] = {"loading.zpk", "Morvanti.zpk", "quorvex.zpk",
                               "help.zpk",    "credits.zpk",  "ordering.zpk"};

Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The data, made once for all the tests here.
class GameData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const auto r = run_tool("make-data data", dir_->path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path data() { return dir_->path() / "data"; }

  static LevelTable level_table() {
    const Bytes text = read_bytes(data() / "quorvex.lev");
    ByteSource source(text);
    ItemReader items(source);
    return parse_level_table(items, [](float, float) {});
  }

  // A picture as the game shows it: 64,000 colour indices, then 256 x 3 palette components.
  static Bytes rendered(const std::string& name) {
    const auto out = dir_->path() / (name + ".raw");
    const auto r = run_tool("render '" + name + "' '" + out.string() + "'", data());
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    Bytes b = read_bytes(out);
    if (b.size() != 64000 + 768) {
      ADD_FAILURE() << name << " rendered as " << b.size() << " bytes";
      b.assign(64000 + 768, 0);
    }
    return b;
  }

  static ScratchDir* dir_;
};
ScratchDir* GameData::dir_ = nullptr;

struct Colour {
  int r, g, b;
};
Colour entry(const Bytes& dump, int i) {
  return {dump[64000 + 3 * i], dump[64000 + 3 * i + 1], dump[64000 + 3 * i + 2]};
}
// Perceived brightness on the 0 to 63 scale.
double brightness(Colour c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }
double distance(Colour a, Colour b) {
  return std::sqrt(
      double((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b)));
}
int pixel(const Bytes& dump, int x, int y) {
  if (x < 0 || y < 0 || x > 319 || y > 199) return -1;
  return dump[static_cast<std::size_t>(y) * 320 + x];
}

TEST_F(GameData, EveryFileIsWrittenAndASecondRunWritesTheSameBytes) {
  ScratchDir again;
  const auto r = run_tool("make-data '" + again.path().string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected(std::begin(screens), std::end(screens));
  expected.insert(expected.end(), {"Quorvex.bsv", "quorvex.lev", "quorvex.png"});
  for (const LevelRecord& level : [] {
         auto t = level_table();
         return std::vector<LevelRecord>(t.rows.begin() + 1, t.rows.end());
       }()) {
    expected.push_back(level.picture_name);
  }
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(data())) {
    written.push_back(e.path().filename().string());
  }
  std::sort(expected.begin(), expected.end());
  std::sort(written.begin(), written.end());
  // Nothing else either: no temporary file left behind.
  EXPECT_EQ(written, expected);
  for (const std::string& name : expected) {
    const Bytes first = read_bytes(data() / name);
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_EQ(first, read_bytes(again.path() / name)) << name << " differs between two runs";
  }
}

TEST_F(GameData, TheLevelTablePassesTheAuthorsCheckAndFitsTheMenu) {
  const auto r = run_tool("levels --check quorvex.lev", data());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const Bytes text = read_bytes(data() / "quorvex.lev");
  const LevelTable table = level_table();
  EXPECT_GE(table.level_count, 8);
  EXPECT_LE(table.level_count, 11);  // the level menu never scrolls
  // One line for N and two per level, each ended by CR LF, and no LF on its own.
  const auto lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_EQ(lines, 1 + 2 * static_cast<long>(table.level_count));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), lines);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[text.size() - 2], '\r');
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    EXPECT_LE(table.rows[i].title.size(), 25u) << table.rows[i].title;
    EXPECT_FALSE(table.rows[i].title.empty()) << "level " << i;
  }
}

TEST_F(GameData, EveryPictureIsAFullScreenWithAWholePaletteTheLoaderTakes) {
  std::vector<std::string> pictures(std::begin(screens), std::end(screens));
  const LevelTable table = level_table();
  for (std::size_t i = 1; i < table.rows.size(); ++i)
    pictures.push_back(table.rows[i].picture_name);
  for (const std::string& name : pictures) {
    const Bytes file = read_bytes(data() / name);
    ASSERT_GT(file.size(), 13u + 768 + 10) << name;
    // A global table of 256 colours: no entry is left to whatever the previous screen had,
    // the menus' and boxes' colours among them.
    EXPECT_EQ(file[10] & 0x87, 0x87) << name;
    // One image over the whole screen.
    const std::size_t d = 13 + 768;
    EXPECT_EQ(file[d], ',') << name;
    const auto word = [&](std::size_t at) { return file[at] | (file[at + 1] << 8); };
    EXPECT_EQ(word(d + 1), 0) << name;
    EXPECT_EQ(word(d + 3), 0) << name;
    EXPECT_EQ(word(d + 5), 320) << name;
    EXPECT_EQ(word(d + 7), 200) << name;
    // Reasonable sizes: the pictures are read in every build and every round.
    EXPECT_LT(file.size(), 24000u) << name;
    rendered(name);
  }
}

TEST_F(GameData, TheMenusColoursReadWellOnTheTitle) {
  const Bytes title = rendered("quorvex.zpk");
  const Colour inside = entry(title, 0);  // printed cells are filled with colour 0
  for (const int c :
       {menu::main_box_colour, menu::level_box_colour, menu::highlight_colour, menu::item_colour}) {
    EXPECT_GT(brightness(entry(title, c)) - brightness(inside), 25) << "entry " << c;
  }
  EXPECT_GT(distance(entry(title, menu::highlight_colour), entry(title, menu::item_colour)), 15);
  EXPECT_GT(distance(entry(title, menu::main_box_colour), entry(title, menu::level_box_colour)),
            15);
}

TEST_F(GameData, EveryLevelGivesBothWormsAFairStartInColoursTheyCanBeSeenIn) {
  const LevelTable table = level_table();
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    const LevelRecord& level = table.rows[i];
    SCOPED_TRACE("level " + std::to_string(i) + " " + level.title);
    const Bytes dump = rendered(level.picture_name);

    // The field is colour 0, dark; the boxes' colour 255 stands out on it.
    EXPECT_LT(brightness(entry(dump, 0)), 12);
    EXPECT_GT(brightness(entry(dump, 255)), 50);

    // Trail colours: bright, not 0, apart from each other and from everything drawn.
    const int c1 = static_cast<int>(level.colour1), c2 = static_cast<int>(level.colour2);
    EXPECT_NE(c1, 0);
    EXPECT_NE(c2, 0);
    EXPECT_GT(distance(entry(dump, c1), entry(dump, c2)), 20);
    std::vector<bool> used(256, false);
    for (int p = 0; p < 64000; ++p) used[dump[static_cast<std::size_t>(p)]] = true;
    EXPECT_FALSE(used[static_cast<std::size_t>(c1) & 255]);
    EXPECT_FALSE(used[static_cast<std::size_t>(c2) & 255]);
    for (int k = 1; k < 256; ++k) {
      if (!used[static_cast<std::size_t>(k)]) continue;
      EXPECT_GT(distance(entry(dump, c1), entry(dump, k)), 12) << "obstacle colour " << k;
      EXPECT_GT(distance(entry(dump, c2), entry(dump, k)), 12) << "obstacle colour " << k;
    }
    for (const int c : {c1, c2}) EXPECT_GT(brightness(entry(dump, c)), 30) << "trail " << c;

    // Each start on the field with 30 free pixels ahead, no diagonal gap among them, and so
    // far from the other worm's first 30 pixels that it cannot reach them in 30 frames.
    struct Start {
      float x, y, heading;
    };
    const Start starts[] = {{level.start_x1, level.start_y1, level.heading1},
                            {level.start_x2, level.start_y2, level.heading2}};
    std::vector<std::pair<int, int>> paths[2];
    for (int w = 0; w < 2; ++w) {
      float dx = 0, dy = 0;
      heading_step(starts[w].heading, dx, dy);
      ASSERT_TRUE(dx != 0 || dy != 0) << "worm " << w + 1 << " heading " << starts[w].heading;
      const int x0 = static_cast<int>(starts[w].x), y0 = static_cast<int>(starts[w].y);
      EXPECT_EQ(pixel(dump, x0, y0), 0) << "worm " << w + 1 << " starts on a set pixel";
      for (int k = 0; k <= 30; ++k) {
        const int x = x0 + k * static_cast<int>(dx), y = y0 + k * static_cast<int>(dy);
        paths[w].push_back({x, y});
        EXPECT_TRUE(x >= 1 && x <= 319 && y >= 1 && y <= 199) << "worm " << w + 1 << " step " << k;
        EXPECT_EQ(pixel(dump, x, y), 0) << "worm " << w + 1 << " step " << k;
        if (dx != 0 && dy != 0 && k > 0) {
          EXPECT_FALSE(pixel(dump, x - static_cast<int>(dx), y) != 0 &&
                       pixel(dump, x, y - static_cast<int>(dy)) != 0)
              << "worm " << w + 1 << " meets a diagonal gap at step " << k;
        }
      }
    }
    for (int w = 0; w < 2; ++w) {
      const auto [ox, oy] = paths[1 - w].front();
      for (const auto& [x, y] : paths[w]) {
        EXPECT_GT(std::max(std::abs(x - ox), std::abs(y - oy)), 31)
            << "worm " << 2 - w << " can reach (" << x << ", " << y << ") in time";
      }
    }
  }
}

TEST_F(GameData, TheClosingScreenImageFillsTheTextScreenAndLeavesItsLastRowFree) {
  const Bytes image = read_bytes(data() / "Quorvex.bsv");
  ASSERT_EQ(image.size(), 7u + 4000u);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 7),
            (Bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F}));
  int drawn = 0;
  for (int cell = 0; cell < 2000; ++cell) {
    const std::uint8_t code = image[7 + 2 * cell], attribute = image[8 + 2 * cell];
    if (cell >= 24 * 80) {
      EXPECT_EQ(code, ' ') << "row 25, column " << cell - 24 * 80 + 1;
      EXPECT_EQ(attribute, 7) << "row 25, column " << cell - 24 * 80 + 1;
    } else if (code != ' ' && code != 0) {
      ++drawn;
      EXPECT_NE(attribute & 0x0F, (attribute >> 4) & 0x07) << "invisible text at cell " << cell;
    }
  }
  EXPECT_GT(drawn, 200);
}

// Start-up, the title's menu, a match on the first level played without a key until both
// players have lost their lives (the worms meet head on every round), back to the title,
// "Quit Quorvex", the closing picture and the farewell screen.
TEST_F(GameData, AWholeRunGoesFromStartUpThroughAMatchToTheFarewellScreen) {
  const std::string script =
      "200 shot menu.raw\n"
      "300 key Enter\n"  // Play Quorvex!
      "340 key Enter\n"  // the first level
      "400 shot match.raw\n"
      "1500 key Up\n"  // from Play Quorvex! round to Quit Quorvex
      "1505 key Enter\n"
      "1520 shot closing.raw\n"
      "1700 key Space\n";
  ScratchDir run;
  run.write("script", script);
  const auto r =
      run_tool("run --dir '" + data().string() + "' --script script --max-ticks 3000", run.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Thanks for playing!"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 25);

  const auto palette_of = [](const Bytes& dump) { return Bytes(dump.begin() + 64000, dump.end()); };
  const Bytes menu = read_bytes(run.path() / "menu.raw");
  ASSERT_EQ(menu.size(), 64000u + 768u);
  EXPECT_EQ(palette_of(menu), palette_of(rendered("quorvex.zpk")));
  // The main menu's box: its top left corner cell is a full block in the box's colour.
  EXPECT_EQ(pixel(menu, (menu::main_box_column - 1) * 8, (menu::main_box_row - 1) * 8),
            menu::main_box_colour);

  const LevelTable table = level_table();
  const Bytes match = read_bytes(run.path() / "match.raw");
  const Bytes level = rendered(table.rows[1].picture_name);
  ASSERT_EQ(match.size(), level.size());
  EXPECT_EQ(palette_of(match), palette_of(level));
  int trail1 = 0, trail2 = 0, differ = 0;
  for (std::size_t p = 0; p < 64000; ++p) {
    trail1 += match[p] == table.rows[1].colour1;
    trail2 += match[p] == table.rows[1].colour2;
    differ += match[p] != level[p];
  }
  EXPECT_GT(trail1, 20);
  EXPECT_GT(trail2, 20);
  EXPECT_EQ(differ, trail1 + trail2);

  EXPECT_EQ(read_bytes(run.path() / "closing.raw"), rendered("ordering.zpk"));
}

TEST_F(GameData, TheDesktopIconIsA128PixelSquareWithTransparency) {
  const Bytes png = read_bytes(data() / "quorvex.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(Bytes(png.begin() + 12, png.begin() + 16), (Bytes{'I', 'H', 'D', 'R'}));
  const auto be32 = [&](std::size_t at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 128);
  EXPECT_EQ(be32(20), 128);
  EXPECT_EQ(png[24], 8);  // bits a component
  EXPECT_EQ(png[25], 6);  // red, green, blue and alpha
}

TEST(MakeData, ADirectoryThatCannotBeMadeIsAnErrorNamingIt) {
  ScratchDir dir;
  dir.write("file", "not a directory");
  const auto r = run_tool("make-data file/data", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("file/data"), std::string::npos) << r.err;
  const auto usage = run_tool("make-data");
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
}  // namespace quorvex
