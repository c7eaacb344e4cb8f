// quorvex-tool replay: a recorded game written as an animated GIF whose frames, as giflib and
// Pillow decode them, are the screens the virtual machine showed at those ticks.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "devices/video/rgb666.h"
#include "fixture_data.h"
#include "gif/gif_animation.h"
#include "test_support.h"

namespace quorvex {
namespace {

using quorvex::testing::run_tool;

using quorvex::testing::read_file;

// One composed frame: 8-bit RGB, as the file's colour tables give it.
using Rgb = std::vector<std::uint8_t>;

struct Decoded {
  std::string error;
  int width = 0, height = 0;
  std::vector<Rgb> frames;
  std::vector<int> delays;  // hundredths
  bool loops = false;
  int local_tables = 0;
};

// giflib's frames, each drawn over the one before as the graphics control extensions say.
Decoded giflib_frames(const std::filesystem::path& file) {
  Decoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (gif == nullptr) {
    d.error = GifErrorString(error);
    return d;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    d.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return d;
  }
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  Rgb canvas(static_cast<std::size_t>(d.width) * d.height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    for (int e = 0; e < im.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = im.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE) d.loops = true;
    }
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    d.delays.push_back(gcb.DelayTime);
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    if (im.ImageDesc.ColorMap) ++d.local_tables;
    for (int y = 0; y < im.ImageDesc.Height; ++y) {
      for (int x = 0; x < im.ImageDesc.Width; ++x) {
        const int v = im.RasterBits[y * im.ImageDesc.Width + x];
        if (v == gcb.TransparentColor) continue;
        const std::size_t at =
            (static_cast<std::size_t>(im.ImageDesc.Top + y) * d.width + im.ImageDesc.Left + x) * 3;
        canvas[at] = map->Colors[v].Red;
        canvas[at + 1] = map->Colors[v].Green;
        canvas[at + 2] = map->Colors[v].Blue;
      }
    }
    d.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return d;
}

// A raw graphics dump (64,000 indices, 768 palette bytes) as the GIF shows it, K times over.
Rgb expected_rgb(const std::string& raw, int scale) {
  Rgb out(static_cast<std::size_t>(320 * scale) * (200 * scale) * 3);
  for (int y = 0; y < 200 * scale; ++y) {
    for (int x = 0; x < 320 * scale; ++x) {
      const auto index = static_cast<std::uint8_t>(raw[(y / scale) * 320 + x / scale]);
      for (int c = 0; c < 3; ++c) {
        out[(static_cast<std::size_t>(y) * 320 * scale + x) * 3 + c] =
            to_8_bits(static_cast<std::uint8_t>(raw[64000 + index * 3 + c]));
      }
    }
  }
  return out;
}

// The first pixel where two frames differ, for the message.
std::string first_difference(const Rgb& a, const Rgb& b, int width) {
  if (a.size() != b.size()) return "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      const std::size_t p = i / 3;
      return "first at (" + std::to_string(p % width) + ", " + std::to_string(p / width) + ")";
    }
  }
  return "";
}

// A three-round match on the game's own levels, recorded as the window would record it
// (melts at 500 steps a second): into the match with Enter, and no key after, so that both
// worms run straight into the field's border in each round.
class ReplayTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.path() / "logs");
    dir_.write("keys", "40 key Space\n200 key Space\n400 key Enter\n600 key Enter\n3000 close\n");
    const auto r =
        run_tool("run --dir '" QUORVEX_DATA_DIR "' --script keys --melt-rate 500 --record logs",
                 dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "logs")) log_ = e.path();
    ASSERT_EQ(log_.extension(), ".qlog");
  }

  // The selection's frames as --shots names them by tick, and the screen the virtual machine
  // showed at the start of each of those ticks, by a run of the same keys with shots at them.
  std::map<std::int64_t, std::string> screens_at_frames(const std::string& selection) {
    const auto shots = dir_.path() / ("shots" + std::to_string(counter_++));
    auto r = run_tool("replay '" + log_.string() + "' --dir '" QUORVEX_DATA_DIR "' --shots '" +
                          shots.string() + "' " + selection,
                      dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::int64_t> ticks;
    for (const auto& e : std::filesystem::directory_iterator(shots)) {
      ticks.push_back(std::stoll(e.path().stem().string().substr(5)));
    }
    std::sort(ticks.begin(), ticks.end());
    // The log's events as a script, the shots merged in by tick.
    std::istringstream log(read_file(log_));
    std::string script, line;
    std::size_t next = 0;
    const auto raw = [&](std::int64_t t) { return shots / ("t" + std::to_string(t) + ".raw"); };
    while (std::getline(log, line)) {
      if (line.empty() || line[0] < '0' || line[0] > '9') continue;
      const std::int64_t t = std::stoll(line);
      for (; next < ticks.size() && ticks[next] <= t; ++next) {
        script += std::to_string(ticks[next]) + " shot " + raw(ticks[next]).string() + "\n";
      }
      script += line + "\n";
    }
    dir_.write("with-shots", script);
    r = run_tool("run --dir '" QUORVEX_DATA_DIR "' --script with-shots --melt-rate 500",
                 dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::int64_t, std::string> screens;
    for (std::int64_t t : ticks) screens[t] = read_file(raw(t));
    return screens;
  }

  quorvex::testing::ScratchDir dir_;
  std::filesystem::path log_;
  int counter_ = 0;
};

TEST_F(ReplayTool, GiflibAndPillowDecodeTheScreensTheVirtualMachineShowed) {
  const struct {
    std::string selection;
    int scale;
  } cases[] = {{"--round 1", 1}, {"--match 1 --round 3", 2}, {"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    const auto screens = screens_at_frames(c.selection);
    ASSERT_GT(screens.size(), 10u);
    const auto gif = dir_.path() / "out.gif";
    const auto r =
        run_tool("replay '" + log_.string() + "' out.gif --dir '" QUORVEX_DATA_DIR "' --scale " +
                     std::to_string(c.scale) + " " + c.selection,
                 dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(gif).substr(0, 6), "GIF89a");

    const Decoded d = giflib_frames(gif);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.width, 320 * c.scale);
    EXPECT_FALSE(d.loops);  // played once
    // A round ends on its crash box, held for the 2 seconds of both worms' crash.
    EXPECT_GE(*std::max_element(d.delays.begin(), d.delays.end()), 200);
    ASSERT_EQ(d.frames.size(), screens.size());
    // Each frame's delay is the time to the next frame's tick, in hundredths that never
    // drift from the clock.
    std::size_t i = 0;
    std::int64_t previous = -1;
    for (const auto& [tick, raw] : screens) {
      ASSERT_EQ(raw.size(), 64768u) << tick;
      EXPECT_EQ(first_difference(d.frames[i], expected_rgb(raw, c.scale), d.width), "")
          << "frame " << i << ", tick " << tick;
      if (previous >= 0) {
        EXPECT_EQ(d.delays[i - 1],
                  GifAnimation::hundredths_at(tick) - GifAnimation::hundredths_at(previous));
      }
      previous = tick;
      ++i;
    }

    // Pillow, which browsers' decoders agree with, composes the same frames.
    const auto rgb = dir_.path() / "pillow.rgb";
    const auto py = quorvex::testing::run_binary(
        "/usr/bin/python3", "'" QUORVEX_SOURCE_DIR "/tests/replay/decode_gif_frames.py' '" +
                                gif.string() + "' '" + rgb.string() + "'");
    if (py.status == 77) {
      std::printf(
          "Pillow is not installed for /usr/bin/python3 (Debian's python3-pil): its "
          "check is skipped\n");
      continue;
    }
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out.find("loop"), std::string::npos);
    const std::string all = read_file(rgb);
    const std::size_t size = d.frames[0].size();
    ASSERT_EQ(all.size(), size * d.frames.size());
    for (std::size_t f = 0; f < d.frames.size(); ++f) {
      const Rgb frame(all.begin() + static_cast<std::ptrdiff_t>(f * size),
                      all.begin() + static_cast<std::ptrdiff_t>((f + 1) * size));
      ASSERT_EQ(first_difference(frame, d.frames[f], d.width), "") << "Pillow's frame " << f;
    }
  }
}

TEST_F(ReplayTool, APaletteChangeIsAFrameWithItsOwnColourTable) {
  // The whole game: the menus' pictures and the level's have palettes of their own.
  ASSERT_EQ(
      run_tool("replay '" + log_.string() + "' all.gif --dir '" QUORVEX_DATA_DIR "'", dir_.path())
          .status,
      0);
  const Decoded d = giflib_frames(dir_.path() / "all.gif");
  ASSERT_EQ(d.error, "");
  EXPECT_GT(d.local_tables, 0);
  EXPECT_LT(static_cast<std::size_t>(d.local_tables), d.frames.size() / 2);
}

TEST_F(ReplayTool, AMatchOrRoundTheLogDoesNotHoldIsRefused) {
  const struct {
    const char* selection;
    const char* error;
  } cases[] = {
      {"--round 4", "the logged game has no round 4 (it has 3)"},
      {"--match 2", "the logged game has no match 2 (it has 1)"},
      {"--match 2 --round 1", "the logged game has no round 1 in match 2"},
  };
  for (const auto& c : cases) {
    const auto r =
        run_tool("replay '" + log_.string() + "' x.gif --dir '" QUORVEX_DATA_DIR "' " + c.selection,
                 dir_.path());
    EXPECT_EQ(r.status, 1) << c.selection;
    EXPECT_EQ(r.err, std::string("quorvex-tool replay: ") + c.error + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x.gif"));
  }
}

TEST_F(ReplayTool, ALogOnOtherDataIsRefusedBeforeItRuns) {
  quorvex::testing::ScratchDir other;
  std::filesystem::copy(
      QUORVEX_DATA_DIR, other.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::ofstream(other.path() / "level01.zpk", std::ios::app) << "x";
  const auto r = run_tool(
      "replay '" + log_.string() + "' x.gif --dir '" + other.path().string() + "'", dir_.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("data file level01.zpk differs from the one the log was made with"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x.gif"));
  // The same for run.
  const auto run = run_tool(
      "run --script '" + log_.string() + "' --dir '" + other.path().string() + "'", dir_.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("data file level01.zpk differs"), std::string::npos) << run.err;
}

// Into the match on the fixture's level with melts paced as in the window (its first frame is
// at about tick 609), and player 1 turning twice while the worms run for the border.
const char* const fixture_keys =
    "40 key Space\n200 key Space\n400 key Enter\n600 key Enter\n612 key d\n613 key d\n";

TEST(GameLogRun, ARecordedRunRunsAgainToTheSameScreen) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  std::filesystem::create_directory(dir.path() / "logs");
  dir.write("keys", std::string(fixture_keys) + "700 close\n");
  auto r =
      run_tool("run --script keys --melt-rate 500 --record logs --final-shot a.raw", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::filesystem::path log;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "logs")) log = e.path();
  r = run_tool("run --script '" + log.string() + "' --final-shot b.raw", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");  // the same end at the same tick: nothing to warn of
  EXPECT_TRUE(read_file(dir.path() / "a.raw") == read_file(dir.path() / "b.raw"));
  EXPECT_NE(read_file(log).find("613 key d\n700 end closed\n"), std::string::npos);

  // A key moved by hand by one tick turns the worm a frame later, as the same keys in a
  // script do; and the log's end no longer matches the run's when the run ends otherwise.
  std::string edited = read_file(log);
  edited.replace(edited.find("613 key d"), 9, "614 key d");
  dir.write("edited.qlog", edited);
  // The screens in the round, at tick 626, before the crash starts the next round afresh.
  r = run_tool("run --script edited.qlog --max-ticks 626 --final-shot c.raw", dir.path());
  EXPECT_EQ(r.status, 3) << r.err;
  run_tool("run --script '" + log.string() + "' --max-ticks 626 --final-shot e.raw", dir.path());
  dir.write("moved",
            "40 key Space\n200 key Space\n400 key Enter\n600 key Enter\n612 key d\n614 key d\n"
            "700 close\n");
  run_tool("run --script moved --melt-rate 500 --max-ticks 626 --final-shot d.raw", dir.path());
  EXPECT_TRUE(read_file(dir.path() / "c.raw") == read_file(dir.path() / "d.raw"));
  EXPECT_FALSE(read_file(dir.path() / "c.raw") == read_file(dir.path() / "e.raw"));
  edited.replace(edited.find("700 end closed"), 14, "700 end quit");
  dir.write("quit.qlog", edited);
  r = run_tool("run --script quit.qlog --max-ticks 800", dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("the tick limit of 800 ticks was reached"), std::string::npos) << r.err;
}

TEST(GameLogRun, TheWindowRefusesABadLogOrRecordDirectoryBeforeItOpens) {
  quorvex::testing::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "data");
  quorvex::testing::write_fixture_data(dir.path() / "data");
  const std::string header =
      "quorvex-log 1\nprogram " QUORVEX_VERSION "\nstart 12:00:00.00\nmelt-rate 0\n";
  dir.write("newer.qlog", "quorvex-log 3\n");
  dir.write("key.qlog", header + "5 key Hyper\n");
  dir.write("order.qlog", header + "5 key a\n4 key b\n");
  dir.write("other.qlog", header + "data " + std::string(64, '0') + " quorvex.lev\n");
  dir.write("script.txt", "5 key a\n");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"--record missing", "cannot record into missing: No such file or directory"},
      {"--replay newer.qlog",
       "log newer.qlog: line 1: made by a newer Quorvex (format 3); this one reads format 1"},
      {"--replay key.qlog", "log key.qlog: line 5: unknown key 'Hyper'"},
      {"--replay order.qlog",
       "log order.qlog: line 6: tick 4 comes before the tick of the line above (5)"},
      {"--replay other.qlog", "data file quorvex.lev differs from the one the log was made with"},
      {"--replay script.txt", "script.txt is a script, not a game log"},
      {"--replay missing.qlog", "cannot read script missing.qlog: No such file or directory"},
      {"--record . --replay other.qlog", "--record and --replay cannot go together"},
  };
  for (const auto& c : cases) {
    // No display is needed: each is refused before the window opens.
    const auto r = quorvex::testing::run_binary(
        "/usr/bin/env",
        "-u DISPLAY -u WAYLAND_DISPLAY '" QUORVEX_GAME_PATH "' --data data " + c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find("quorvex: " + c.error), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(GameLogRun, AnUnwritableRecordDirectoryIsRefusedBeforeTheRun) {
  quorvex::testing::ScratchDir dir;
  const auto r = run_tool("run --record missing --final-shot a.raw", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quorvex-tool run: cannot record into missing: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.raw"));
}

// A recorded run on the fixture's data, closed in the middle of a round while the worms run:
// its log, and the screen run ends its keys on.
class ReplayEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvex::testing::write_fixture_data(dir_.path());
    std::filesystem::create_directory(dir_.path() / "logs");
    dir_.write("keys", std::string(fixture_keys) + "616 close\n");
    const auto r = run_tool("run --script keys --melt-rate 500 --record logs --final-shot end.raw",
                            dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "logs")) {
      std::filesystem::rename(e.path(), dir_.path() / "game.qlog");
    }
  }
  // The last frame of a GIF the replay wrote, as giflib composes it.
  Rgb last_frame(const std::string& gif) {
    const Decoded d = giflib_frames(dir_.path() / gif);
    EXPECT_EQ(d.error, "") << gif;
    return d.frames.empty() ? Rgb() : d.frames.back();
  }

  quorvex::testing::ScratchDir dir_;
};

TEST_F(ReplayEnds, TheGifAndTheShotsEndOnTheScreenTheGameEndedOn) {
  // No --dir: the data are found in the current folder, as the game finds them.
  auto r = run_tool("replay game.qlog out.gif", dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Rgb final_screen = expected_rgb(read_file(dir_.path() / "end.raw"), 1);
  EXPECT_EQ(first_difference(last_frame("out.gif"), final_screen, 320), "");
  r = run_tool("replay game.qlog --shots shots", dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string last;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "shots")) {
    last = std::max(last, e.path().filename().string());
  }
  // The close came at the start of tick 616, where the worms had moved on from 615.
  EXPECT_EQ(last, "tick-0000616.png");
}

TEST_F(ReplayEnds, ALogCutShortStopsAtItsLastEventAndSaysSo) {
  std::string log = read_file(dir_.path() / "game.qlog");
  log.erase(log.find("616 end closed\n"));
  dir_.write("cut.qlog", log);
  auto r = run_tool("replay cut.qlog cut.gif", dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "quorvex-tool replay: log cut.qlog: the log ends at tick 613 without an end: it was "
            "cut short\n");
  // It stops where run stops the same keys at the tick after the last.
  dir_.write("cut-keys", fixture_keys);
  r = run_tool("run --script cut-keys --melt-rate 500 --max-ticks 614 --final-shot cut.raw",
               dir_.path());
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(first_difference(last_frame("cut.gif"),
                             expected_rgb(read_file(dir_.path() / "cut.raw"), 1), 320),
            "");
  // run stops there too, saying why rather than naming a limit nobody set.
  r = run_tool("run --script cut.qlog", dir_.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.find("tick limit"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("without an end: it was cut short"), std::string::npos) << r.err;
}

TEST_F(ReplayEnds, MaxTicksStopsTheReplayAsItStopsARun) {
  const auto r = run_tool("replay game.qlog short.gif --max-ticks 615", dir_.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "quorvex-tool replay: the tick limit of 615 ticks was reached before the log's end\n");
  EXPECT_EQ(read_file(dir_.path() / "short.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(run_tool("replay game.qlog x.gif --max-ticks 10000001", dir_.path()).status, 2);
}

TEST_F(ReplayEnds, NoOutputReplacesAnInputHoweverItIsNamed) {
  std::filesystem::create_hard_link(dir_.path() / "game.qlog", dir_.path() / "linked.gif");
  std::filesystem::create_symlink("quorvex.lev", dir_.path() / "table.gif");
  const std::string log = read_file(dir_.path() / "game.qlog");
  const std::string table = read_file(dir_.path() / "quorvex.lev");
  const struct {
    const char* args;
    int status;
    const char* error;
  } cases[] = {
      {"replay game.qlog game.qlog", 2, "OUT game.qlog must end in .gif (or give --shots DIR)"},
      {"replay game.qlog out.png", 2, "OUT out.png must end in .gif (or give --shots DIR)"},
      {"replay game.qlog linked.gif", 2, "OUT linked.gif is game.qlog, which the replay reads"},
      {"replay game.qlog table.gif", 2, "which the replay reads"},
      {"run --script keys --final-shot keys", 4, "--final-shot keys is keys, which the run read"},
      {"run --final-shot quorvex.lev --max-ticks 50", 4,
       "--final-shot quorvex.lev is ./quorvex.lev, which the run read"},
  };
  for (const auto& c : cases) {
    const auto r = run_tool(c.args, dir_.path());
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_EQ(read_file(dir_.path() / "game.qlog"), log);
  EXPECT_EQ(read_file(dir_.path() / "quorvex.lev"), table);
}

}  // namespace
}  // namespace quorvex
