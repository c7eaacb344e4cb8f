#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture_data.h"
#include "hard_levels.h"
#include "hosts/common/level_rows.h"
#include "hosts/virtual/virtual_host.h"
#include "match/match.h"
#include "match/worm.h"
#include "players/computer_player.h"
#include "players/field.h"
#include "players/planner.h"
#include "players/seats.h"
#include "players/skill.h"
#include "test_support.h"

namespace quorvex {
namespace {

using players::ChoiceScore;
using players::Field;
using players::Head;
using players::Planner;
using players::Skill;

// A small position: the art's top left at (100, 80), everything around it set. '#' is set,
// '.' free, '@' the player's head and 'O' the other worm's head (both set, as heads are).
struct Position {
  Field field;
  Head me, other;
};

Position position_of(const std::vector<std::string>& art, int my_heading, int other_heading) {
  constexpr int x0 = 100, y0 = 80;
  std::vector<std::uint8_t> screen(64000, 7);
  Position p;
  for (int row = 0; row < static_cast<int>(art.size()); ++row) {
    for (int col = 0; col < static_cast<int>(art[static_cast<std::size_t>(row)].size()); ++col) {
      const char c = art[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      const int x = x0 + col, y = y0 + row;
      screen[static_cast<std::size_t>(y * 320 + x)] = c == '.' ? 0 : 7;
      if (c == '@') p.me = {x, y, my_heading};
      if (c == 'O') p.other = {x, y, other_heading};
    }
  }
  p.field.load(screen.data());
  return p;
}

struct KnownMove {
  const char* what;
  std::vector<std::string> art;
  int heading, other_heading;
  int expected;  // -1 anticlockwise, 0 keep on, +1 clockwise
};

TEST(Planner, ChoosesTheKnownMoveInSmallPositions) {
  const KnownMove cases[] = {
      {"a wall ahead with the side above open",
       {"##########",  //
        "#........#",  //
        "#........#",  //
        "#........#",  //
        "#@########",  //
        "##########"},
       3,
       0,
       -1},
      // Turning clockwise lands on (102, 83), free, but the pair ahead of a down-right head,
      // (102, 84) and (103, 83), is set: the game crashes it there, however large the room
      // beyond. The pocket above is small but it lives.
      {"a diagonal gap it must not try",
       {"###########",  //
        "#.........#",  //
        "#@#########",  //
        "##.########",  //
        "###........",  //
        "#..........",  //
        "#..........",  //
        "#..........",  //
        "#..........",  //
        "#.........."},
       3,
       0,
       -1},
      {"a corridor one pixel wide, to a room",
       {"########......",  //
        "#@............",  //
        "########......",  //
        "########......"},
       3,
       0,
       0},
      // The other worm comes up the shaft at x = 105 and is in the lane by the third frame:
      // keeping on meets it there; only the opening above, now, leads away.
      {"the other worm's head about to cut across",
       {"####################",  //
        "#..................#",  //
        "#..................#",  //
        "#..................#",  //
        "#..................#",  //
        "##.#################",  //
        "#@.................#",  //
        "#####.##############",  //
        "#####.##############",  //
        "#####O##############",  //
        "####################"},
       3,
       1,
       -1},
  };
  Planner planner;
  for (const KnownMove& c : cases) {
    Position p = position_of(c.art, c.heading, c.other_heading);
    const auto scores = planner.score(p.field, p.me, p.other, players::settings_of(Skill::hard));
    for (std::uint64_t tie : {0u, 1u}) {
      EXPECT_EQ(Planner::best(scores, tie), c.expected) << c.what << " (tie bits " << tie << ")";
    }
  }
}

TEST(Planner, JudgesMovesByTheGamesPixelTests) {
  Position gap = position_of({"###########",  //
                              "#.........#",  //
                              "#@#########",  //
                              "##.########",  //
                              "###........"},
                             3, 0);
  Planner planner;
  const auto scores = planner.score(gap.field, gap.me, {}, players::settings_of(Skill::hard));
  EXPECT_TRUE(scores[0].possible);
  EXPECT_FALSE(scores[1].possible) << "the wall ahead";
  EXPECT_FALSE(scores[2].possible) << "the diagonal pair ahead of a down-right head";

  Position lane = position_of({"#####.####",  //
                               "#@........",  //
                               "#####.####",  //
                               "#####O####"},
                              3, 1);
  const auto feared =
      planner.score(lane.field, lane.me, lane.other, players::settings_of(Skill::hard))[1];
  EXPECT_LT(feared.survival, feared.careless_survival)
      << "the lane is cut where the other head arrives first";
}

TEST(Planner, FindsItsWayThroughAOnePixelCorridor) {
  // The worm enters a straight corridor from a dead-end room and must follow it out.
  Position p = position_of({"####################",  //
                            "#@.................",   //
                            "####################"},
                           3, 0);
  Planner planner;
  Head me = p.me;
  for (int frame = 0; frame < 17; ++frame) {
    const int turn =
        Planner::best(planner.score(p.field, me, {}, players::settings_of(Skill::hard)), 0);
    ASSERT_EQ(turn, 0) << "frame " << frame;
    const int x = me.x + Field::dx(me.heading), y = me.y + Field::dy(me.heading);
    ASSERT_FALSE(p.field.crashes(x, y, me.heading)) << "frame " << frame;
    p.field.set(x, y, true);
    me.x = x, me.y = y;
  }
}

TEST(PlannerSpace, CountsTheRoomBehindADoorAsItsBiggestChamberOnly) {
  // The corridor ends in shafts up to a chamber of 6 and down to one of 10: a worm that goes
  // up cannot come back down, so the room ahead is the corridor and the bigger chamber.
  Position p = position_of({"#######...#####",  //
                            "#######...#####",  //
                            "########.######",  //
                            "########.######",  //
                            "#@.......######",  //
                            "########.######",  //
                            "########.######",  //
                            "######.....####",  //
                            "######.....####",  //
                            "###############"},
                           3, 0);
  Planner planner;
  const auto scores = planner.score(p.field, p.me, {}, players::settings_of(Skill::hard));
  const int corridor = 7, up = 6 + 2, down = 10 + 2;
  EXPECT_GE(scores[1].room, corridor + down - 2);
  EXPECT_LT(scores[1].room, corridor + up + down - 2) << "both chambers counted";

  // An open room: every free cell but the head's and the four beside and behind the cell
  // moved to, which a worm heading away does not come back to in a room three rows high.
  Position open = position_of({"##########",  //
                               "#........#",  //
                               "#@.......#",  //
                               "#........#",  //
                               "##########"},
                              3, 0);
  EXPECT_EQ(planner.score(open.field, open.me, {}, players::settings_of(Skill::hard))[1].room,
            23 - 4);
}

TEST(PlannerSpace, SeesThatALoopRoundABlockClosesItsOwnRoom) {
  // A worm has gone up the left of a block, across its top, down its right and back along
  // its bottom, three pixels out, and is two pixels short of its own trail. Turning in, it
  // would leave the last gap behind it and be shut in the lane round the block; turning out,
  // the field is open. Either seat sees it, the one that fears its presses late included.
  std::vector<std::uint8_t> screen(64000, 0);
  Field field;
  const auto draw = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) screen[static_cast<std::size_t>(Field::index(x, y))] = 7;
    }
  };
  draw(150, 90, 164, 104);   // the block
  draw(146, 86, 146, 110);   // the trail: up the left,
  draw(146, 86, 168, 86);    // across the top,
  draw(168, 86, 168, 108);   // down the right
  draw(149, 108, 168, 108);  // and back along the bottom to the head at (149, 108)
  field.load(screen.data());
  const Head head{149, 108, 7};
  Planner planner;
  for (const players::KeyTiming timing : {players::KeyTiming{false, false}, players::KeyTiming{}}) {
    const auto scores = planner.score(field, head, {}, players::settings_of(Skill::hard), timing);
    EXPECT_LT(scores[2].room, 300) << "in: the lane round the block";
    EXPECT_EQ(scores[0].room, players::settings_of(Skill::hard).room_cap) << "out";
    for (std::uint64_t tie : {0u, 1u}) EXPECT_EQ(Planner::best(scores, tie), -1);
  }
}

TEST(PlannerSpace, CountsTheTerritoryItReachesBeforeTheOtherWorm) {
  // A corridor of 15 free pixels between the heads, too far apart for the search of both
  // worms' turns: the pixels nearer either head are its own, the middle one shared, and the
  // other's wave stops this one's there.
  const Position p =
      position_of({"###################", "#@...............O#", "###################"}, 3, 7);
  struct Case {
    const char* what;
    Head other;
    int territory, free_field;
  };
  for (const Case& c : {Case{"the other worm seen", p.other, 2 * 7 + 1, 15},
                        Case{"no other worm", Head{}, 2 * 15, 15}}) {
    Field field = p.field;
    const auto scores = Planner().score(field, p.me, c.other, players::settings_of(Skill::hard));
    EXPECT_FALSE(scores[0].possible) << c.what;
    EXPECT_EQ(scores[1].territory, c.territory) << c.what;
    EXPECT_EQ(scores[1].free_field, c.free_field) << c.what;
  }
}

TEST(PlannerSpace, KnowsWhenTheWormsAreApart) {
  const struct {
    const char* what;
    std::vector<std::string> art;
    bool apart;
  } cases[] = {
      {"a wall between them", {"#####.####", "#@...#..O#", "##########"}, true},
      {"a gap in the wall", {"##########", "#@.......#", "#....#..O#", "##########"}, false},
  };
  Planner planner;
  for (const auto& c : cases) {
    Position p = position_of(c.art, 3, 7);
    EXPECT_EQ(planner.apart(p.field, p.me, p.other), c.apart) << c.what;
  }
}

TEST(PlannerSpace, LeavesTheFieldAsItFoundIt) {
  // The contest of turns draws both heads' moves on the field while it searches.
  Position p = position_of({"############",  //
                            "#..........#",  //
                            "#.@........#",  //
                            "#..........#",  //
                            "#.......O..#",  //
                            "#..........#",  //
                            "############"},
                           3, 7);
  std::vector<std::uint8_t> before(p.field.entry_masks(), p.field.entry_masks() + Field::cells);
  Planner planner;
  for (bool apart : {false, true}) {
    planner.score(p.field, p.me, p.other, players::settings_of(Skill::hard), {}, apart);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), p.field.entry_masks()));
    for (int y = 80; y < 87; ++y) {
      for (int x = 100; x < 112; ++x) {
        EXPECT_EQ(p.field.is_set(x, y), !(x > 100 && x < 111 && y > 80 && y < 86) ||
                                            (x == p.me.x && y == p.me.y) ||
                                            (x == p.other.x && y == p.other.y));
      }
    }
  }
}

TEST(PlannerSpace, PlansForAPressThatMayEnterAFrameLate) {
  // The wall is two pixels ahead: turning up now lives on time, and a frame late it lives
  // too; a frame later still it does not. Only a player whose press may wait behind the
  // other's learns that keeping on one more frame is not safe.
  Position p = position_of({"#######",  //
                            "#.....#",  //
                            "#.....#",  //
                            "#..@..#",  //
                            "#######"},
                           3, 0);
  Planner planner;
  const auto skill = players::settings_of(Skill::hard);
  const auto on_time = planner.score(p.field, p.me, {}, skill, {false, false});
  const auto late = planner.score(p.field, p.me, {}, skill, {true, true});
  EXPECT_EQ(on_time[1].careful_survival, 0) << "no late press feared, none searched";
  EXPECT_GT(late[1].survival, 1);
  EXPECT_LT(late[1].careful_survival, late[1].survival) << "keeping on, then a late press";
  EXPECT_EQ(late[0].careful_survival, late[0].survival) << "turning now";
}

TEST(HardLevels, StartBothWormsOnFreePixelsTheComputerCanFollow) {
  for (const quorvex::testing::HardLevel& l : quorvex::testing::hard_levels()) {
    const auto& r = l.row;
    const LevelRecord level{r.picture_name, r.start_x1, r.start_y1, r.start_x2, r.start_y2,
                            r.heading1,     r.heading2, r.colour1,  r.colour2,  r.title};
    const auto starts = players::starts_of(level);
    ASSERT_TRUE(starts.has_value()) << r.title;
    Field field;
    field.load(l.pixels.data());
    for (const auto& s : *starts) {
      EXPECT_FALSE(field.is_set(s.x, s.y)) << r.title;
      // The first frame's move and a way on from it.
      const int x = s.x + Field::dx(s.heading), y = s.y + Field::dy(s.heading);
      EXPECT_FALSE(field.crashes(x, y, s.heading)) << r.title;
      EXPECT_GT(
          Planner().score(field, {x, y, s.heading}, {}, players::settings_of(Skill::hard))[1].room,
          500)
          << r.title;
    }
  }
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_hard_level_data(dir.path());
  EXPECT_EQ(level_rows(dir.path()).size(), quorvex::testing::hard_levels().size());
}

TEST(HardLevels, AreTheSameLevelFromEitherSeat) {
  // The half turn about the field's middle maps the game's moves and pixel tests onto
  // themselves: a level that is its own half turn, player 2 starting where player 1's start
  // turns to, gives neither seat an advantage.
  for (const quorvex::testing::HardLevel& l : quorvex::testing::hard_levels()) {
    const auto& r = l.row;
    EXPECT_EQ(r.start_x1 + r.start_x2, Field::width) << r.title;
    EXPECT_EQ(r.start_y1 + r.start_y2, Field::height) << r.title;
    EXPECT_EQ(static_cast<int>(r.heading1 + 3) % 8 + 1, static_cast<int>(r.heading2)) << r.title;
    int different = 0;
    for (int y = 1; y < Field::height; ++y) {
      for (int x = 1; x < Field::width; ++x) {
        different +=
            l.pixels[static_cast<std::size_t>(Field::index(x, y))] !=
            l.pixels[static_cast<std::size_t>(Field::index(Field::width - x, Field::height - y))];
      }
    }
    EXPECT_EQ(different, 0) << r.title;
  }
}

TEST(HardLevels, HardNeverLosesARoundToAStillPlayerOnTheBlockGrids) {
  // With lanes a little narrower than the blocks, a loop round one block, or round a crossing,
  // closes the worm's own room before it has gone far: hard must see that coming from either
  // seat, each of which fears its presses read late in its own way. The other worm runs
  // straight on to its end.
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_hard_level_data(dir.path(), quorvex::testing::block_grids());
  const std::vector<LevelRecord> rows = level_rows(dir.path());
  ASSERT_EQ(rows.size(), quorvex::testing::block_grids().size());
  for (const LevelRecord& level : rows) {
    for (int seat : {1, 2}) {
      for (std::int32_t start : {9 * 360000, 17 * 360000 + 4321}) {
        virt::VirtualOptions options;
        options.start_hundredths = start;
        virt::VirtualMachine vm(options);
        vm->set_directory(dir.path());
        ComputerKeySource hard(seat, Skill::hard, static_cast<std::uint64_t>(start), rows);
        vm.host().add_source(hard);
        Worms worms;
        Lives lives;
        vm->screen().set_graphics_mode();
        play_match(vm.machine(), worms, lives, level);
        const float mine = seat == 1 ? lives.lives1 : lives.lives2;
        const float still = seat == 1 ? lives.lives2 : lives.lives1;
        EXPECT_EQ(mine, 3) << level.title << " from seat " << seat << ", start " << start;
        EXPECT_EQ(still, 0) << level.title << " from seat " << seat << ", start " << start;
      }
    }
  }
}

// Both players on the game's own frames: each tick starts with the players looking at the
// screen and their presses entering the queue, as a host delivers them.
struct RoundLog {
  std::vector<std::pair<int, KeyString>> presses;  // (tick, key)
  int frames = 0;
  RoundOutcome outcome{};
};

RoundLog play_round_with(std::array<std::optional<Skill>, 2> skills, std::uint64_t seed,
                         int max_frames) {
  const LevelRecord level{"", 40, 100, 280, 100, 3, 7, 40, 44, ""};
  virt::VirtualMachine vm;
  vm->screen().set_graphics_mode();
  std::vector<std::unique_ptr<players::ComputerPlayer>> computers;
  for (int p = 1; p <= 2; ++p) {
    if (skills[static_cast<std::size_t>(p - 1)]) {
      computers.push_back(std::make_unique<players::ComputerPlayer>(
          p, *skills[static_cast<std::size_t>(p - 1)], seed, std::vector<LevelRecord>{level}));
    }
  }
  Worms worms;
  place_worms(worms, level);
  RoundLog log;
  for (int tick = 0; tick < max_frames; ++tick) {
    for (auto& c : computers) {
      std::vector<KeyString> presses;
      c->at_tick_start(tick, vm->video(), presses);
      for (const KeyString& k : presses) {
        vm->keyboard().push(k);
        log.presses.emplace_back(tick, k);
      }
    }
    ++log.frames;
    if (play_frame(vm.machine(), worms, log.outcome)) break;
  }
  return log;
}

TEST(ComputerPlayer, PlaysARoundOnTheScreenAloneAndPressesOnlyItsOwnKeys) {
  const RoundLog log = play_round_with({std::nullopt, Skill::hard}, 7, 400);
  // Worm 1 runs straight for the far wall, 279 frames away, unless worm 2 cuts it off.
  EXPECT_LE(log.frames, 279);
  EXPECT_EQ(log.outcome, RoundOutcome::player1_crashed);
  ASSERT_FALSE(log.presses.empty()) << "worm 2 starts heading for worm 1's trail";
  for (const auto& [tick, key] : log.presses) {
    EXPECT_TRUE(key == turn_key(2, -1) || key == turn_key(2, 1)) << "tick " << tick;
  }
}

TEST(ComputerPlayer, TheSameSeedAndScreensGiveTheSamePresses) {
  for (Skill s : {Skill::easy, Skill::normal, Skill::hard}) {
    const RoundLog a = play_round_with({s, s}, 1234, 2000);
    const RoundLog b = play_round_with({s, s}, 1234, 2000);
    EXPECT_GT(a.frames, 100) << players::skill_name(s);
    EXPECT_EQ(a.frames, b.frames) << players::skill_name(s);
    EXPECT_EQ(a.presses, b.presses) << players::skill_name(s);
  }
}

// A computer player on one level (worm 1 from (40, 100) heading right in colour 40, worm 2
// from (280, 100) heading left in 44) and the screen it watches.
struct OneLevelWatch {
  explicit OneLevelWatch(int player)
      : computer(player, Skill::hard, 1, {LevelRecord{"", 40, 100, 280, 100, 3, 7, 40, 44, ""}}) {}
  void look() { computer.at_tick_start(tick++, screen, presses); }
  // What a round's first frame draws: each worm's start pixel and the one after it.
  void draw_first_frame() {
    for (int x : {40, 41}) screen.set_pixel(100 * 320 + static_cast<std::size_t>(x), 40);
    for (int x : {280, 279}) screen.set_pixel(100 * 320 + static_cast<std::size_t>(x), 44);
  }
  players::ComputerPlayer computer;
  VideoMemory screen;
  std::vector<KeyString> presses;
  std::int64_t tick = 0;
};

TEST(ComputerPlayer, PressesNothingWhereNoRoundIsPlayed) {
  OneLevelWatch w(1);
  // The text screen, then a picture that changes all over, as a menu or a melt does.
  for (int i = 0; i < 5; ++i) w.look();
  w.screen.set_mode(DisplayMode::graphics);
  for (int i = 0; i < 40; ++i) {
    for (std::size_t p = 0; p < 64000; p += 97) w.screen.set_pixel(p, static_cast<std::uint8_t>(i));
    w.look();
  }
  // A screen that shows both starts as a first frame draws them, but then moves on as no
  // round does (a melt sliding a block down): it is never answered.
  w.screen.fill_pixels(0, 0, 64000);
  w.draw_first_frame();
  for (int i = 0; i < 20; ++i) {
    w.look();
    w.screen.fill_pixels(static_cast<std::size_t>(i) * 320, 9, 320);
    w.draw_first_frame();
  }
  EXPECT_TRUE(w.presses.empty());
  EXPECT_FALSE(w.computer.in_round());
}

TEST(ComputerPlayer, NeedsTicksOnlyForAScreenItHasNotSeenAndInARound) {
  OneLevelWatch w(2);
  const auto needs = [&] { return w.computer.needs_ticks(w.screen); };
  EXPECT_FALSE(needs()) << "the text screen: nothing seen to forget";
  w.screen.set_mode(DisplayMode::graphics);
  EXPECT_TRUE(needs()) << "a picture after the text screen";
  w.look();
  EXPECT_FALSE(needs()) << "a menu's picture, seen";
  w.screen.set_pixel(5, 9);
  EXPECT_TRUE(needs()) << "the picture changed since";
  w.look();
  EXPECT_FALSE(needs());
  // A round's first frame, then its second: followed, every tick counts.
  w.screen.fill_pixels(0, 0, 64000);
  w.draw_first_frame();
  w.look();
  EXPECT_TRUE(w.computer.following());
  EXPECT_TRUE(needs()) << "a still screen ends the round it follows";
  w.look();
  EXPECT_FALSE(w.computer.following());
  EXPECT_FALSE(needs()) << "the round it followed ended";
  w.screen.set_mode(DisplayMode::text);
  EXPECT_TRUE(needs()) << "the text screen makes it forget the picture";
  w.look();
  EXPECT_FALSE(needs());
}

TEST(ComputerPlayer, FollowsOnlyLevelsWhoseWormsTheScreenCanShow) {
  const struct {
    LevelRecord level;
    bool followed;
  } cases[] = {
      {{"", 40, 100, 280, 100, 3, 7, 40, 44, ""}, true},
      {{"", 40.4f, 100, 280, 100, 3, 7, 40, 44, ""}, true},  // drawn at the rounded pixel
      {{"", 40, 100, 280, 100, 0, 7, 40, 44, ""}, false},    // a worm that stands still
      {{"", 40, 100, 280, 100, 3, 2.5f, 40, 44, ""}, false},
      {{"", 40, 100, 280, 100, 3, 7, 0, 44, ""}, false},  // a trail nobody sees
      {{"", 0, 100, 280, 100, 3, 7, 40, 44, ""}, false},  // a start outside the field
      {{"", 40, 100, 280, 200, 3, 7, 40, 44, ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(players::starts_of(c.level).has_value(), c.followed)
        << c.level.start_x1 << " " << c.level.heading1 << " " << c.level.heading2 << " "
        << c.level.colour1 << " " << c.level.start_y2;
  }
}

TEST(ComputerSeats, ThePersonsTurnKeysTurnOnlyThePersonsWorm) {
  const KeyString left = extended_key('K'), right = extended_key('M'), up = extended_key('H');
  const struct {
    std::array<bool, 2> computer;
    KeyString typed, entered;
  } cases[] = {
      {{false, true}, left, "A"},  {{false, true}, right, "D"},   {{false, true}, "a", "a"},
      {{false, true}, "D", "D"},   {{false, true}, up, up},       {{true, false}, "a", left},
      {{true, false}, "D", right}, {{true, false}, right, right}, {{true, false}, "\r", "\r"},
      {{true, true}, left, ""},    {{true, true}, "a", ""},       {{false, false}, left, left},
  };
  for (const auto& c : cases) {
    players::ComputerSeats seats;
    seats.plays = c.computer;
    EXPECT_EQ(players::person_key(seats, c.typed), c.entered)
        << c.computer[0] << c.computer[1] << " " << static_cast<int>(c.typed.back());
  }
}

TEST(ComputerPlayers, KnowTheLevelTableTheGameReads) {
  EXPECT_EQ(level_rows(QUORVEX_DATA_DIR).size(), 10u);
  EXPECT_TRUE(level_rows("/nonexistent-quorvex-dir").empty());
  players::ComputerSeats seats;
  seats.plays = {false, true};
  const auto sources = computer_players(seats, 12 * 360000, level_rows(QUORVEX_DATA_DIR));
  ASSERT_EQ(sources.size(), 1u);
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolRunComputer, PlaysWholeMatchesHeadlessAndTheSameTimeGivesTheSameGame) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  // Into the match at tick 100 (its frame k at tick 100 + k), a look at frame 60, and the
  // close long after the match has gone back to the title.
  dir.write("script",
            "40 key Space\n50 key Space\n60 key Enter\n100 key Enter\n160 shot mid.raw\n"
            "30000 close\n");
  const auto first = quorvex::testing::run_tool(
      "run --script script --time 09:15:00.00 --computer 1,2 --skill 1=hard,2=normal "
      "--final-shot end1.raw",
      dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  // Left alone, both worms reach column 0 in frame 19; the computer turns them away.
  const std::string mid = read_bytes(dir.path() / "mid.raw");
  ASSERT_EQ(mid.size(), 64000u + 768u);
  EXPECT_GE(std::count(mid.begin(), mid.begin() + 64000, '\x28'), 60) << "worm 1's trail";
  EXPECT_GE(std::count(mid.begin(), mid.begin() + 64000, '\x2c'), 60) << "worm 2's trail";
  // The match is over: the title's picture again, waiting in the main menu.
  const std::string end = read_bytes(dir.path() / "end1.raw");
  ASSERT_EQ(end.size(), 64000u + 768u);
  EXPECT_EQ(static_cast<std::uint8_t>(end[320 * 199]), quorvex::testing::title_colour);

  const auto again = quorvex::testing::run_tool(
      "run --script script --time 09:15:00.00 --computer 1,2 --skill 1=hard,2=normal "
      "--final-shot end2.raw",
      dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_bytes(dir.path() / "end2.raw"), end);
}

TEST(ToolRunComputer, RefusesComputerOptionsItCannotTake) {
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"run --computer", "--computer needs a value"},
      {"run --computer 0", "--computer takes 1, 2 or 1,2"},
      {"run --skill hard", "give --computer too"},
      {"run --computer 2 --skill superb", "--skill takes easy, normal or hard"},
      {"run --computer 2 --skill 1=hard", "whom the computer does not play"},
  };
  for (const auto& c : cases) {
    const auto r = quorvex::testing::run_tool(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
}  // namespace quorvex
