#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/game.h"
#include "flow/menu_layout.h"
#include "game_run.h"
#include "match/match.h"
#include "platform/fatal_error.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace quorvex {
namespace {

using testing::FixtureLevel;
using testing::FixtureOptions;
using testing::GameRun;
using testing::Shot;
using testing::wait_end;

// On the fixture the settling wait ends at tick 28; the logo shows until 83 and the title
// until 138 unless a key ends them first.
constexpr std::int64_t settled = 28;

// The main menu's items as drawn: which is highlighted, read back from the screen; 0 when the
// items are not all there.
int highlighted_item(const Shot& s) {
  int found = 0;
  for (int i = 1; i <= 3; ++i) {
    const std::string_view item = menu_items[static_cast<std::size_t>(i - 1)];
    const int column = menu::item_column(item.size());
    const int n = static_cast<int>(item.size());
    if (s.text_at(14 + i, column, n, menu::highlight_colour) == item) {
      if (found != 0) return 0;
      found = i;
    } else if (s.text_at(14 + i, column, n, menu::item_colour) != item) {
      return 0;
    }
  }
  return found;
}

bool main_menu_box_shows(const Shot& s) {
  const int c = menu::main_box_colour;
  return s.text_at(14, 12, 17, c) == menu::box_top(15) && s.text_at(16, 12, 1, c) == "\xDB" &&
         s.text_at(16, 28, 1, c) == "\xDB" && s.text_at(18, 12, 17, c) == menu::box_bottom(15);
}

TEST(StartUp, ShowsItsTextThenTheLoadingPictureAndTheLogoWhateverWasTyped) {
  GameRun g;
  g.shoot(10, "text");
  // Typed during the start-up text: the settling wait throws them all away, so the logo
  // still shows for its three seconds.
  g.keys(5, {"Enter", "Space", "Down"});
  g.keys(settled - 1, {"Enter", "Esc"});
  // Keys that arrive as the 1.5 s are reached are read in that pass: the wait goes on until
  // the queue is empty.
  g.keys(settled, {"Enter", "Up", "Enter"});
  g.shoot(settled + 1, "logo");
  g.shoot(settled + 50, "logo-later");
  g.shoot(wait_end(settled, 3) + 1, "title");
  EXPECT_EQ(g.run(wait_end(settled, 3) + 5), virt::kOutOfTicks);
  const Shot text = g.shot("text");
  ASSERT_TRUE(text.text());
  for (int row = 1; row <= 3; ++row) {
    const std::string_view line = startup_lines[static_cast<std::size_t>(row - 1)];
    std::string shown;
    for (int c = 1; c <= static_cast<int>(line.size()); ++c) {
      shown += static_cast<char>(text.character(row, c));
    }
    EXPECT_EQ(shown, line);
    EXPECT_EQ(text.attribute(row, 1), 7);
  }
  EXPECT_EQ(g.shot("logo").pixel(160, 100), testing::logo_colour);
  EXPECT_EQ(g.shot("logo-later").pixel(160, 100), testing::logo_colour);
  EXPECT_EQ(g.shot("title").pixel(160, 100), testing::title_colour);
}

// The virtual host under a test that watches what the game asks of it: each call goes on to
// the virtual host, and a test host overrides those it notes.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(std::vector<log::ScriptEvent> script)
      : inner_(virt::VirtualOptions{}, std::move(script)) {}
  void attach(VideoMemory& video, KeyboardQueue& keyboard) override {
    inner_.attach(video, keyboard);
  }
  std::int32_t time_of_day_hundredths() override { return inner_.time_of_day_hundredths(); }
  void idle() override { inner_.idle(); }
  void wait_for_press(std::uint64_t seen) override { inner_.wait_for_press(seen); }
  void after_melt_step() override { inner_.after_melt_step(); }
  std::optional<int> end_status() const override { return inner_.end_status(); }

 private:
  virt::VirtualHost inner_;
};

// The virtual host, noting how many keys wait in the queue when the first melt step is made:
// the level table's melt, which follows the settling wait and the loading picture. Nothing
// between them reads a key, so what the settling wait left is still there.
class QueueAtTheFirstMelt final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  void attach(VideoMemory& video, KeyboardQueue& keyboard) override {
    ForwardingHost::attach(video, keyboard);
    keyboard_ = &keyboard;
  }
  void after_melt_step() override {
    if (!queued_) queued_ = keyboard_->size();
    ForwardingHost::after_melt_step();
  }
  std::optional<std::size_t> queued_;

 private:
  KeyboardQueue* keyboard_ = nullptr;
};

TEST(StartUp, TheSettlingWaitEmptiesTheQueueOfKeysTypedDuringTheStartUpText) {
  std::vector<log::ScriptEvent> script;
  for (const auto& [tick, name] : std::vector<std::pair<std::int64_t, const char*>>{
           {5, "Enter"}, {5, "Down"}, {settled - 1, "Esc"}, {settled, "Up"}, {settled, "a"}}) {
    script.push_back(
        log::ScriptEvent{tick, log::ScriptEvent::Kind::key, *log::key_string_for_name(name), {}});
  }
  script.push_back(log::ScriptEvent{settled + 5, log::ScriptEvent::Kind::close, "", {}});
  testing::ScratchDir dir;
  testing::write_fixture_data(dir.path());
  QueueAtTheFirstMelt host(std::move(script));
  Machine m(host);
  m.set_directory(dir.path());
  EXPECT_EQ(run_program(m, run_game), 0);
  ASSERT_TRUE(host.queued_.has_value());
  EXPECT_EQ(*host.queued_, 0u);
}

TEST(StartUp, AKeyEndsTheLogoAndTheTitleWithoutActingOnTheMenu) {
  GameRun g;
  // Enter ends the logo; the Downs after it go to the melt that follows.
  g.keys(40, {"Enter", "Down", "Down"});
  g.shoot(45, "title");
  // Enter ends the title: the menu comes up with its first item highlighted, not chosen.
  g.key(50, "Enter");
  g.shoot(51, "menu");
  g.shoot(90, "still-menu");
  EXPECT_EQ(g.run(95), virt::kOutOfTicks);
  const Shot title = g.shot("title");
  EXPECT_EQ(title.pixel(160, 100), testing::title_colour);
  EXPECT_FALSE(main_menu_box_shows(title));
  for (const char* name : {"menu", "still-menu"}) {
    const Shot s = g.shot(name);
    EXPECT_TRUE(main_menu_box_shows(s)) << name;
    EXPECT_EQ(highlighted_item(s), 1) << name;
    // No level menu over it.
    EXPECT_EQ(s.cell_colour(11, 7), testing::title_colour) << name;
  }
}

TEST(MainMenu, UpAndDownWrapAndEveryKeyRedrawsTheItems) {
  GameRun g;
  g.to_main_menu();
  const struct {
    const char* key;
    int highlighted;
  } steps[] = {{"Up", 3},   {"Down", 1}, {"Down", 2},  {"Down", 3},
               {"Down", 1}, {"Esc", 1},  {"Right", 1}, {"Up", 3}};
  std::int64_t t = 60;
  for (const auto& s : steps) {
    g.key(t, s.key);
    g.shoot(t + 1, std::to_string(t));
    t += 2;
  }
  EXPECT_EQ(g.run(t + 1), virt::kOutOfTicks);
  t = 60;
  for (const auto& s : steps) {
    EXPECT_EQ(highlighted_item(g.shot(std::to_string(t))), s.highlighted) << s.key << " at " << t;
    t += 2;
  }
}

TEST(MainMenu, InstructionsShowHelpThenCreditsEachUntilAKeyThenTheTitle) {
  GameRun g;
  g.to_main_menu();
  g.keys(60, {"Down", "Enter"});
  g.shoot(61, "help");
  g.shoot(500, "help-later");  // the help picture waits as long as nobody presses a key
  g.keys(600, {"Space", "Down", "Enter"});  // the melt after it eats all three
  g.shoot(601, "credits");
  g.key(700, "Shift");  // a key that queues nothing still ends the wait
  g.shoot(701, "title");
  g.shoot(700 + 50, "title-later");
  g.shoot(wait_end(700, 3) + 1, "menu");
  EXPECT_EQ(g.run(wait_end(700, 3) + 5), virt::kOutOfTicks);
  EXPECT_EQ(g.shot("help").pixel(160, 100), testing::help_colour);
  EXPECT_EQ(g.shot("help-later").pixel(160, 100), testing::help_colour);
  EXPECT_EQ(g.shot("credits").pixel(160, 100), testing::credits_colour);
  EXPECT_EQ(g.shot("title").pixel(160, 100), testing::title_colour);
  EXPECT_FALSE(main_menu_box_shows(g.shot("title-later")));
  const Shot menu = g.shot("menu");
  EXPECT_TRUE(main_menu_box_shows(menu));
  EXPECT_EQ(highlighted_item(menu), 1);
}

// Three levels told apart by worm 1's trail colour.
FixtureOptions three_levels() {
  FixtureOptions o;
  o.levels.assign(3, FixtureLevel{});
  o.levels[0].title = "First";
  o.levels[1].title = "The Second Level";
  o.levels[2].title = "";
  o.levels[1].colour1 = 50;
  o.levels[2].colour1 = 60;
  return o;
}

// The virtual host, counting the steps of each melt: the block moves made between two of the
// game's pauses (a pass of a wait, a wait for a key), each noted with the colour at (0, 0)
// in that pause, which tells the fixture's pictures apart.
class MeltSteps final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  void attach(VideoMemory& video, KeyboardQueue& keyboard) override {
    ForwardingHost::attach(video, keyboard);
    video_ = &video;
  }
  void idle() override {
    pause();
    ForwardingHost::idle();
  }
  void wait_for_press(std::uint64_t seen) override {
    pause();
    ForwardingHost::wait_for_press(seen);
  }
  void after_melt_step() override {
    ++steps_;
    ForwardingHost::after_melt_step();
  }

  struct Melt {
    int steps;
    int then_showing;
    friend bool operator==(const Melt&, const Melt&) = default;
  };
  std::vector<Melt> melts;

 private:
  void pause() {
    if (steps_ == 0) return;
    melts.push_back({steps_, video_->pixel(0)});
    steps_ = 0;
  }
  VideoMemory* video_ = nullptr;
  int steps_ = 0;
};

void PrintTo(const MeltSteps::Melt& m, std::ostream* os) {
  *os << m.steps << " steps, then colour " << m.then_showing;
}

TEST(Game, EveryMeltMovesItsOwnNumberOfBlocks) {
  using Melt = MeltSteps::Melt;
  // The level table's 350 steps in slices of 350 / N before its rows; the logo's 350; the
  // instructions' 750, 750 and 1000; the closing sequence's 500 and 2500 (after which the
  // screen is cleared).
  const std::vector<Melt> instructions_then_quit = {{350, testing::logo_colour},
                                                    {350, testing::title_colour},
                                                    {750, testing::help_colour},
                                                    {750, testing::credits_colour},
                                                    {1000, testing::title_colour},
                                                    {500, testing::closing_colour},
                                                    {2500, 0}};
  // Every round of a match starts with 250 steps; the fixture's level is a draw in three.
  const std::vector<Melt> a_match = {{350, testing::logo_colour},
                                     {350, testing::title_colour},
                                     {250, testing::field_colour},
                                     {250, testing::field_colour},
                                     {250, testing::field_colour}};
  const struct {
    bool match;  // a match on the first level, else the instructions and then Quit
    int levels;
    const std::vector<Melt>& melts;
  } cases[] = {
      {false, 1, instructions_then_quit}, {false, 2, instructions_then_quit}, {true, 1, a_match}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.match ? "a match" : "the instructions") + ", " +
                 std::to_string(c.levels) + " levels");
    FixtureOptions o;
    o.levels.assign(static_cast<std::size_t>(c.levels), FixtureLevel{});
    GameRun g(o);
    g.to_main_menu();
    if (c.match) {
      g.keys(60, {"Enter"});
      g.keys(61, {"Enter"});
      g.close(300);
    } else {
      g.keys(60, {"Down", "Enter"});
      g.key(70, "Space");
      g.key(80, "Space");
      g.key(90, "Space");
      g.keys(100, {"Up", "Enter"});
      g.key(wait_end(100, 5) + 10, "Space");
    }
    MeltSteps host(g.events());
    Machine m(host);
    m.set_directory(g.dir());
    EXPECT_EQ(run_program(m, run_game), 0);
    EXPECT_EQ(host.melts, c.melts);
  }
}

TEST(LevelMenu, ShowsTheTitlesInItsBoxWrapsAndPlaysTheChosenLevel) {
  const FixtureOptions options = three_levels();
  const struct {
    std::vector<const char*> keys;
    int highlighted;
    int colour1;  // of the level Enter then plays
  } cases[] = {
      {{}, 1, 40},
      {{"Down"}, 2, 50},
      {{"Up"}, 3, 60},
      {{"Up", "Up"}, 2, 50},
      {{"Down", "Down", "Down"}, 1, 40},
      {{"x", "Down", "F1"}, 2, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.highlighted);
    GameRun g(options);
    g.to_main_menu();
    g.key(60, "Enter");
    g.shoot(61, "menu");
    std::int64_t t = 70;
    for (const char* k : c.keys) g.key(t++, k);
    g.shoot(t, "chosen");
    g.key(t + 10, "Enter");
    g.shoot(t + 15, "match");
    EXPECT_EQ(g.run(t + 16), virt::kOutOfTicks);

    const Shot menu = g.shot("menu");
    const int box = menu::level_box_colour;
    EXPECT_EQ(menu.text_at(11, 7, 27, box), menu::box_top(25));
    for (int row = 12; row <= 14; ++row) {
      EXPECT_EQ(menu.text_at(row, 7, 1, box), "\xDB");
      EXPECT_EQ(menu.text_at(row, 33, 1, box), "\xDB");
    }
    EXPECT_EQ(menu.text_at(15, 7, 27, box), menu::box_bottom(25));
    // The main menu box shows below it, its top rows covered.
    EXPECT_EQ(menu.text_at(18, 12, 17, menu::main_box_colour), menu::box_bottom(15));

    const Shot chosen = g.shot("chosen");
    for (int i = 1; i <= 3; ++i) {
      const std::string& title = options.levels[static_cast<std::size_t>(i - 1)].title;
      const int colour = i == c.highlighted ? menu::highlight_colour : menu::item_colour;
      EXPECT_EQ(chosen.text_at(11 + i, menu::item_column(title.size()),
                               static_cast<int>(title.size()), colour),
                title);
    }
    // Frame 5 of the match on the chosen level: worm 1's trail in its colour.
    EXPECT_EQ(g.shot("match").pixel(19, 50), c.colour1);
  }
}

TEST(LevelMenu, WithOneLevelUpAndDownStayOnIt) {
  GameRun g;
  g.to_main_menu();
  g.keys(60, {"Enter"});
  g.key(70, "Up");
  g.key(71, "Down");
  g.key(72, "Down");
  g.shoot(73, "menu");
  g.key(80, "Enter");
  g.shoot(85, "match");
  EXPECT_EQ(g.run(86), virt::kOutOfTicks);
  EXPECT_EQ(g.shot("menu").text_at(12, menu::item_column(4), 4, menu::highlight_colour), "Duel");
  EXPECT_EQ(g.shot("match").pixel(19, 50), 40);
}

TEST(LevelMenu, EscReloadsTheTitleWhichResetsBothPlayersLives) {
  GameRun g;
  g.to_main_menu();
  g.key(60, "Enter");
  g.key(100, "Enter");
  // Match 1: worm 2 crashes alone twice, then both crash: player 1 wins with 2 lives left.
  std::int64_t next = 100;
  auto round = [&](const char* turn, float wait) {
    if (*turn != 0) g.key(next + 1, turn), g.key(next + 2, turn);
    next = wait_end(next + 19, wait);
  };
  round("d", 1.5f);
  round("d", 1.5f);
  round("", 2);
  const std::int64_t title = wait_end(next, 1);
  g.key(title + 1, "Space");
  g.key(title + 2, "Enter");
  g.key(title + 10, "Esc");
  g.shoot(title + 11, "title-again");
  g.key(title + 20, "Space");
  g.key(title + 21, "Enter");
  g.key(title + 30, "Enter");
  // Match 2: worm 1 crashes alone twice. Had player 1 kept the 2 lives of match 1, that would
  // be game over; with 3 lives a third round starts.
  next = title + 30;
  round("Right", 1.5f);
  round("Right", 1.5f);
  g.shoot(next + 1, "third-round");
  EXPECT_EQ(g.run(next + 2), virt::kOutOfTicks);
  const Shot again = g.shot("title-again");
  EXPECT_EQ(again.pixel(160, 100), testing::title_colour);
  EXPECT_FALSE(main_menu_box_shows(again));
  EXPECT_EQ(again.cell_colour(11, 7), testing::title_colour);
  const Shot third = g.shot("third-round");
  EXPECT_EQ(third.pixel(0, 0), testing::field_colour);
  EXPECT_EQ(third.text_at(15, 16, 9), std::string(9, ' '));
  EXPECT_EQ(third.text_at(11, 10, 21), std::string(21, ' '));
}

// The level box's top row is found by its colour: the row it stands on after the scrolls.
int level_box_top_row(const Shot& s) {
  for (int row = 1; row <= 25; ++row) {
    if (s.text_at(row, 7, 27, menu::level_box_colour) == menu::box_top(25)) return row;
  }
  return 0;
}

TEST(LevelMenu, TwelveAndThirteenLevelsScrollThePictureAsTheBoxIsDrawn) {
  const struct {
    int levels;
    int top_row_after_entry;
    int scrolls_per_key;
  } cases[] = {{11, 11, 0}, {12, 10, 0}, {13, 8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    FixtureOptions o;
    o.levels.assign(static_cast<std::size_t>(c.levels), FixtureLevel{});
    GameRun g(o);
    g.to_main_menu();
    g.key(60, "Enter");
    g.shoot(61, "entered");
    g.key(70, "x");
    g.shoot(71, "after-key");
    EXPECT_EQ(g.run(72), virt::kOutOfTicks);
    EXPECT_EQ(level_box_top_row(g.shot("entered")), c.top_row_after_entry);
    EXPECT_EQ(level_box_top_row(g.shot("after-key")), c.top_row_after_entry - c.scrolls_per_key);
  }
}

TEST(LevelMenu, TablesItCannotLayOutEndTheGameWhenItIsDrawn) {
  const struct {
    int levels;
    std::size_t title_length;
    std::string what;  // the console's line after the report, past "quorvex.lev in DIR: "
  } cases[] = {
      {14, 4, "14 levels do not fit the level menu on the screen (13 at most)"},
      {1, 39, "the title of level 1 has 39 characters, too many for the level menu (38 at most)"},
      {2, 41, "the title of level 2 has 41 characters, too many for the level menu (38 at most)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    FixtureOptions o;
    o.levels.assign(static_cast<std::size_t>(c.levels), FixtureLevel{});
    o.levels.back().title = std::string(c.title_length, 'T');
    GameRun g(o);
    g.to_main_menu();
    g.key(60, "Enter");
    g.shoot(59, "menu");
    EXPECT_EQ(g.run(100), 1);
    EXPECT_TRUE(main_menu_box_shows(g.shot("menu")));
    // The screen's report as the PC gave it; the console names the table and the row.
    const std::string& reports = g.vm().host().reports();
    EXPECT_EQ(reports.substr(0, reports.find('\n') + 1),
              fatal_report_text("Illegal function call") + "\n");
    EXPECT_EQ(reports.rfind("quorvex.lev in ", reports.find('\n') + 1), reports.find('\n') + 1);
    EXPECT_EQ(reports.substr(reports.find(": ", reports.find('\n')) + 2), c.what + "\n");
    EXPECT_EQ(g.final_tick(), 60);
  }
}

TEST(StartUp, ALevelCountTheMenuCannotOfferIsRefusedBeforeTheLogo) {
  const struct {
    const char* count;
    int levels;
  } cases[] = {{"0", 0}, {"0.5", 0}, {"-0.4", 0}, {"2.6", 2}, {"1.5", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    FixtureOptions o;
    o.level_count = c.count;
    o.levels.assign(static_cast<std::size_t>(c.levels), FixtureLevel{});
    GameRun g(o);
    EXPECT_EQ(g.run(200), 1);
    // A line of our own, not a run-time error's report: the player can mend the table.
    const std::string refusal = std::string("quorvex.lev: ") + c.count +
                                " levels; the count must be a whole number, 1 or more";
    EXPECT_EQ(g.vm().host().reports(), refusal + "\n");
    EXPECT_EQ(g.final_tick(), settled);
    // The report stands over the loading picture: the logo never came.
    EXPECT_EQ(g.vm().machine().screen().read_pixel(319, 199), testing::loading_colour);
  }
}

TEST(Leaving, TheClosingPictureIgnoresKeysForFiveSecondsThenAKeyEndsTheGameOnTheSavedScreen) {
  GameRun g;
  g.to_main_menu();
  g.keys(60, {"Up", "Enter"});
  g.shoot(61, "closing");
  const std::int64_t five = wait_end(60, 5);
  // Pressed during the five seconds: they neither shorten them nor end the wait after them.
  g.keys(70, {"Space", "Enter"});
  g.key(five - 1, "Enter");
  g.shoot(five + 100, "still-closing");
  // A key after them ends it; the long melt eats it and the keys typed during it.
  const std::int64_t key = five + 200;
  g.keys(key, {"Enter", "a", "b"});
  // The half second before the text screen: the melted picture cleared away.
  g.shoot(key + 1, "cleared");
  EXPECT_EQ(g.run(5000), 0);
  const Shot cleared = g.shot("cleared");
  ASSERT_TRUE(cleared.graphics());
  EXPECT_EQ(std::count(cleared.bytes.begin(), cleared.bytes.begin() + 64000, 0), 64000);
  EXPECT_EQ(g.shot("closing").pixel(160, 100), testing::closing_colour);
  EXPECT_EQ(g.shot("still-closing").pixel(160, 100), testing::closing_colour);
  EXPECT_EQ(g.final_tick(), wait_end(key, 0.5f));
  Machine& m = g.vm().machine();
  EXPECT_EQ(m.screen().mode(), DisplayMode::text);
  EXPECT_EQ(m.keyboard().size(), 0u);
  EXPECT_EQ(m.text().state().row, 25);
  EXPECT_EQ(m.text().state().column, 1);
  EXPECT_EQ(m.text().state().foreground, 7);
  EXPECT_EQ(m.text().state().background, 0);
  EXPECT_EQ(g.final_text(), std::string(testing::screen_image_line) + "\n" + std::string(24, '\n'));
  EXPECT_EQ(m.video().text_byte(1), 0x1E);
  EXPECT_EQ(m.video().text_byte(3999), 0x17);
}

TEST(Leaving, AShortScreenImageCoversOnlyTheFirstCells) {
  FixtureOptions o;
  o.screen_image_bytes = 100;
  GameRun g(o);
  g.to_main_menu();
  g.keys(60, {"Up", "Enter"});
  g.key(300, "Space");
  EXPECT_EQ(g.run(5000), 0);
  const VideoMemory& v = g.vm().machine().video();
  EXPECT_EQ(v.text_byte(99), 0x17);
  EXPECT_EQ(v.text_byte(101), 0x07);
}

TEST(Leaving, AMissingScreenImageIsFileNotFoundOnTheBlankTextScreen) {
  FixtureOptions o;
  o.leave_out = {"Quorvex.bsv"};
  GameRun g(o);
  g.to_main_menu();
  g.keys(60, {"Up", "Enter"});
  g.key(300, "Space");
  EXPECT_EQ(g.run(5000), 1);
  EXPECT_EQ(g.final_text(),
            "\n" + fatal_report_text("File not found") + "\n" + std::string(23, '\n'));
}

TEST(Game, AMissingPictureEndsTheGameWithItsMessageWhereItIsNeeded) {
  // Keys that lead to every picture: past the logo and title, instructions, back, a match.
  const char* const pictures[] = {"loading.zpk", "Morvanti.zpk", "quorvex.zpk", "help.zpk",
                                  "credits.zpk", "field.zpk",    "ordering.zpk"};
  for (const char* missing : pictures) {
    SCOPED_TRACE(missing);
    FixtureOptions o;
    o.leave_out = {missing};
    GameRun g(o);
    g.to_main_menu();
    g.keys(60, {"Down", "Enter"});
    g.key(70, "Space");
    g.key(80, "Space");
    g.key(90, "Space");
    g.key(100, "Enter");
    g.key(101, "Enter");
    // After the match (both crash in every round), quit.
    g.key(400, "Space");
    g.key(401, "Up");
    g.key(402, "Enter");
    g.key(700, "Space");
    EXPECT_EQ(g.run(5000), 1);
    EXPECT_EQ(g.vm().host().reports(),
              fatal_report_text("File not found") + "\ncannot open " + missing + " in " +
                  std::filesystem::absolute(g.dir()).lexically_normal().string() +
                  ": No such file or directory\n");
  }
}

}  // namespace
}  // namespace quorvex
