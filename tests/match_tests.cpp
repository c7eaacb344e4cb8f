#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/menu_layout.h"
#include "game_run.h"
#include "match/match.h"
#include "platform/machine.h"

namespace quorvex {
namespace {

using testing::GameRun;
using testing::Shot;
using testing::wait_end;

// Who crashes in a round on the fixture's level, and the keys that make it so.
enum class Crash { both, player1, player2 };

// A match on the fixture's level, round by round: the keys of each round at its frames, and
// the ticks at which things happen. The logo and the title are skipped with a key each, the
// level menu entered at tick 60 and the match at tick 100, whose first frame is then tick 100.
struct MatchScript {
  explicit MatchScript(GameRun& run) : g(run) {
    g.to_main_menu();
    g.key(60, "Enter");
    g.key(100, "Enter");
  }
  // The round's crash tick; the next round's first frame is then `next`.
  std::int64_t round(Crash crash) {
    const std::int64_t start = next;
    // Keys at the round's first tick would come before the round-start melt, which eats
    // them: the turns come in frames 1 and 2.
    const char* turn = crash == Crash::player2 ? "d" : crash == Crash::player1 ? "Right" : "";
    if (*turn != 0) g.key(start + 1, turn), g.key(start + 2, turn);
    const std::int64_t crashed = start + 19;
    next = wait_end(crashed, crash == Crash::both ? 2.0f : 1.5f);
    return crashed;
  }
  GameRun& g;
  std::int64_t next = 100;
};

std::string crash_box_middle(const char* message) {
  return "\xDB " + std::string(message) + " \xDB";
}

void expect_crash_box(const Shot& s, const char* message) {
  EXPECT_EQ(s.text_at(10, 10, 21), menu::box_top(19));
  EXPECT_EQ(s.text_at(11, 10, 21), crash_box_middle(message));
  EXPECT_EQ(s.text_at(12, 10, 21), menu::box_bottom(19));
}

void expect_game_over_box(const Shot& s, const std::string& winner, int column) {
  EXPECT_EQ(s.text_at(14, 12, 17), menu::box_top(15));
  std::string middle = menu::box_side(15);
  middle.replace(16 - 12, 9, "GAME OVER");
  EXPECT_EQ(s.text_at(15, 12, 17), middle);
  middle = menu::box_side(15);
  middle.replace(static_cast<std::size_t>(column - 12), winner.size(), winner);
  EXPECT_EQ(s.text_at(16, 12, 17), middle);
  EXPECT_EQ(s.text_at(17, 12, 17), menu::box_bottom(15));
}

TEST(Match, FourRoundsShowEachOutcomeInItsBoxAndBothLastLivesAtOnceEndInADraw) {
  GameRun g;
  MatchScript m(g);
  const std::int64_t crash1 = m.round(Crash::player2);
  g.shoot(crash1, "before-crash1");
  g.shoot(crash1 + 1, "crash1");
  // Worm 1 turning up would make worm 2 crash alone again: pressed during the crash wait,
  // the keys are thrown away and round 2 is the plain one, both worms crashing.
  g.keys(crash1 + 5, {"d", "d"});
  const std::int64_t round2 = m.next;
  g.shoot(round2 + 1, "round2");
  const std::int64_t crash2 = m.round(Crash::both);
  g.shoot(crash2 + 1, "crash2");
  const std::int64_t crash3 = m.round(Crash::player1);
  g.shoot(crash3 + 1, "crash3");
  const std::int64_t crash4 = m.round(Crash::both);
  g.shoot(crash4 + 1, "crash4");
  const std::int64_t over = m.next;
  g.shoot(over, "before-over");
  g.shoot(over + 1, "over");
  const std::int64_t title = wait_end(over, 1);
  g.shoot(title, "before-title");
  g.shoot(title + 1, "title");
  EXPECT_EQ(g.run(title + 5), virt::kOutOfTicks);

  // Round 1: worm 1 went up from (18, 49) and its segment of the crash frame shows; worm 2's
  // trail ends at column 1.
  const Shot before = g.shot("before-crash1");
  EXPECT_EQ(before.text_at(11, 10, 21), std::string(21, ' '));
  const Shot s1 = g.shot("crash1");
  expect_crash_box(s1, match_texts::player2_crashed);
  EXPECT_EQ(s1.pixel(19, 50), 40);
  EXPECT_EQ(s1.pixel(18, 49), 40);
  EXPECT_EQ(s1.pixel(18, 31), 40);
  EXPECT_EQ(s1.pixel(18, 30), 0);
  EXPECT_EQ(s1.pixel(1, 150), 44);
  EXPECT_EQ(s1.pixel(0, 150), 0);
  EXPECT_EQ(s1.pixel(0, 0), testing::field_colour);

  // Round 2 on a fresh copy of the level: the first round's trails are gone.
  const Shot r2 = g.shot("round2");
  EXPECT_EQ(r2.pixel(18, 31), 0);
  EXPECT_EQ(r2.pixel(19, 50), 40);
  EXPECT_EQ(r2.text_at(11, 10, 21), std::string(21, ' '));
  const Shot s2 = g.shot("crash2");
  expect_crash_box(s2, match_texts::both_die);
  // Neither worm's move of the crash frame is drawn.
  EXPECT_EQ(s2.pixel(1, 50), 40);
  EXPECT_EQ(s2.pixel(1, 150), 44);
  EXPECT_EQ(s2.pixel(0, 50), 0);

  const Shot s3 = g.shot("crash3");
  expect_crash_box(s3, match_texts::player1_crashed);
  EXPECT_EQ(s3.pixel(18, 132), 44);
  EXPECT_EQ(s3.pixel(18, 131), 0);  // worm 2's move of the crash frame is not drawn

  expect_crash_box(g.shot("crash4"), match_texts::both_die);
  expect_crash_box(g.shot("before-over"), match_texts::both_die);
  EXPECT_EQ(g.shot("before-over").text_at(14, 12, 17), std::string(17, ' '));
  const Shot end = g.shot("over");
  expect_crash_box(end, match_texts::both_die);
  expect_game_over_box(end, match_texts::draw.text, 15);
  EXPECT_EQ(g.shot("before-title").pixel(0, 0), testing::field_colour);
  EXPECT_EQ(g.shot("title").pixel(160, 100), testing::title_colour);
}

TEST(Match, TheLastLifeOfOnePlayerNamesTheOtherAsWinnerAtTheirOwnColumn) {
  const struct {
    std::vector<Crash> rounds;
    const char* last_box;
    const char* winner;
    int column;
  } cases[] = {
      {{Crash::player2, Crash::player2, Crash::both},
       match_texts::both_die,
       match_texts::player1_wins.text,
       13},
      {{Crash::player1, Crash::player1, Crash::both},
       match_texts::both_die,
       match_texts::player2_wins.text,
       14},
      {{Crash::player1, Crash::player2, Crash::player1, Crash::player1},
       match_texts::player1_crashed,
       match_texts::player2_wins.text,
       14},
      {{Crash::player2, Crash::player2, Crash::player2},
       match_texts::player2_crashed,
       match_texts::player1_wins.text,
       13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.winner);
    GameRun g;
    MatchScript m(g);
    for (Crash crash : c.rounds) m.round(crash);
    const std::int64_t over = m.next;
    g.shoot(over + 1, "over");
    // Keys pressed during the game-over wait are thrown away: they do not skip the title.
    g.keys(over + 3, {"Space", "Enter"});
    const std::int64_t title = wait_end(over, 1);
    g.shoot(title + 1, "title");
    g.shoot(title + 40, "still-title");
    EXPECT_EQ(g.run(title + 45), virt::kOutOfTicks);
    const Shot s = g.shot("over");
    expect_crash_box(s, c.last_box);
    expect_game_over_box(s, c.winner, c.column);
    EXPECT_EQ(g.shot("title").pixel(160, 100), testing::title_colour);
    // Still the title's wait: no menu box yet.
    EXPECT_EQ(g.shot("still-title").cell_colour(14, 12), testing::title_colour);
  }
}

// The virtual host, with keys arriving at the round-start melt's last clock reading: after
// that nothing reads a key until the round's first frame, so these are the keys pressed while
// the level picture is decoded (the melt's last step still takes the first of them).
class KeysDuringTheDecoding final : public Host {
 public:
  explicit KeysDuringTheDecoding(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  void attach(VideoMemory& video, KeyboardQueue& keyboard) override {
    inner_.attach(video, keyboard);
    keyboard_ = &keyboard;
  }
  std::int32_t time_of_day_hundredths() override {
    if (++reads_ == 250) {
      for (const std::string& k : keys_) keyboard_->push(k);
    }
    return inner_.time_of_day_hundredths();
  }
  void idle() override { inner_.idle(); }
  void wait_for_press(std::uint64_t seen) override { inner_.wait_for_press(seen); }

 private:
  virt::VirtualHost inner_;
  KeyboardQueue* keyboard_ = nullptr;
  std::vector<std::string> keys_;
  int reads_ = 0;
};

TEST(Match, KeysPressedWhileTheLevelPictureDecodesTurnTheWormOnePerFrameFromTheFirst) {
  testing::ScratchDir dir;
  testing::write_fixture_data(dir.path());
  KeysDuringTheDecoding host({"Z", "d", "d"});
  Machine m(host);
  m.set_directory(dir.path());
  m.screen().set_graphics_mode();
  Worms worms;
  Lives lives{1, 1};
  play_match(m, worms, lives, LevelRecord{"field.zpk", 20, 50, 20, 150, 7, 7, 40, 44, "Duel"});
  // Frame 0 turned worm 1 to heading 8, frame 1 to heading 1: worm 2 crashed alone.
  EXPECT_EQ(m.screen().read_pixel(19, 49), 40);
  EXPECT_EQ(m.screen().read_pixel(19, 48), 40);
  EXPECT_EQ(m.screen().read_pixel(19, 30), 40);
  EXPECT_EQ(lives.lives1, 1);
  EXPECT_EQ(lives.lives2, 0);
}

TEST(Match, ADrainingWaitLastsItsLengthAcrossMidnightAndEmptiesTheQueue) {
  virt::VirtualOptions options;
  options.start_hundredths = 8640000 - 50;  // 23:59:59.50
  virt::VirtualMachine vm(options);
  vm.host().press(10, "a");
  vm.host().press(20, "b");
  draining_wait(vm.machine(), 2);
  // 2 s are 36.4 ticks: the wait ends at the first tick at least 2 s after its start.
  EXPECT_EQ(vm.host().tick(), 37);
  EXPECT_EQ(vm->keyboard().size(), 0u);
}

}  // namespace
}  // namespace quorvex
