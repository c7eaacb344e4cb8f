#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "hosts/ahead/round_ahead.h"
#include "hosts/virtual/virtual_host.h"
#include "match/round_copy.h"
#include "platform/random.h"

namespace quorvex {
namespace {

bool same_screen(const VideoMemory& a, const VideoMemory& b) {
  return std::memcmp(a.graphics(), b.graphics(), VideoMemory::graphics_size) == 0;
}

bool same_worm(const WormState& a, const WormState& b) {
  return a.x == b.x && a.y == b.y && a.heading == b.heading && a.dx == b.dx && a.dy == b.dy &&
         a.old_x == b.old_x && a.old_y == b.old_y && a.crashed == b.crashed;
}

// A round on a field of boxes, worm 1 drawn in colour -1 (the text colour), so that a copy
// that missed any of the round's state would draw or crash otherwise.
class RoundOnBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    vm->screen().set_graphics_mode();
    RandomGenerator boxes;
    for (int i = 0; i < 40; ++i) {
      const float x = 10 + boxes.next_random() * 290, y = 10 + boxes.next_random() * 170;
      vm->screen().fill_box(x, y, x + 6, y + 4, 100 + static_cast<float>(i));
    }
    vm->text().set_text_colour(201);
    place_worms(worms, LevelRecord{"", 60, 100, 250, 60, 3, 7, -1, 44, ""});
  }
  // The keys of tick t: each player turning now and then, and a burst now and then that
  // fills the queue past its 15 entries.
  static std::vector<KeyString> keys_of(std::int64_t t) {
    std::vector<KeyString> keys;
    if (t % 5 == 0) keys.push_back(turn_key(1, t % 10 == 0 ? 1 : -1));
    if (t % 7 == 3) keys.push_back(turn_key(2, t % 14 == 3 ? -1 : 1));
    if (t % 40 == 39) keys.insert(keys.end(), 20, turn_key(2, 1));
    if (t % 11 == 0) keys.emplace_back();  // Shift alone: counted, not queued
    return keys;
  }
  // The machine's round at the tick: its keys entered, then its frame.
  bool play_tick(std::int64_t t) {
    for (const KeyString& key : keys_of(t)) vm->keyboard().enter(key);
    return play_frame(vm.machine(), worms, outcome);
  }
  virt::VirtualMachine vm;
  Worms worms;
  RoundOutcome outcome{};
};

TEST_F(RoundOnBoxes, ACopyPlaysEveryFrameAsTheRoundDoesToItsCrash) {
  // Copies taken at several ticks each play on with the same keys as the round: pixel for
  // pixel, worm for worm, queue for queue, to the crash frame and its outcome.
  std::vector<std::unique_ptr<RoundCopy>> copies;
  bool over = false;
  std::int64_t t = 0;
  for (; !over && t < 2000; ++t) {
    if (t % 6 == 0) {
      copies.push_back(std::make_unique<RoundCopy>());
      copies.back()->take(vm.machine(), worms);
    }
    for (auto& copy : copies) {
      for (const KeyString& key : keys_of(t)) copy->enter(key);
    }
    over = play_tick(t);
    for (auto& copy : copies) {
      RoundOutcome copied{};
      ASSERT_EQ(copy->frame(copied), over) << "tick " << t;
      if (over) {
        EXPECT_EQ(copied, outcome);
      }
      ASSERT_TRUE(same_screen(copy->video(), vm->video())) << "tick " << t;
      ASSERT_TRUE(same_worm(copy->worms().worm1, worms.worm1)) << "tick " << t;
      ASSERT_TRUE(same_worm(copy->worms().worm2, worms.worm2)) << "tick " << t;
      ASSERT_EQ(copy->keys().size(), vm->keyboard().size());
      ASSERT_EQ(copy->keys().press_count(), vm->keyboard().press_count());
    }
  }
  ASSERT_TRUE(over) << "the worms never crashed";
  EXPECT_GT(t, 40) << "the round ended before the queue overflowed";
}

TEST_F(RoundOnBoxes, AFrameThatWouldEndTheRoundLeavesTheCopyAsItStood) {
  // Worm 2 heads for the right border with worm 1 free: the crash frame would draw worm 1's
  // step; the copy keeps neither that nor the key it read.
  place_worms(worms, LevelRecord{"", 60, 195, 317, 5, 3, 3, 40, 44, ""});
  RoundCopy copy;
  copy.take(vm.machine(), worms);
  copy.enter(turn_key(1, 1));
  RoundOutcome outcome_seen{};
  ASSERT_FALSE(copy.frame_unless_over(outcome_seen));  // to 318
  ASSERT_FALSE(copy.frame_unless_over(outcome_seen));  // to 319
  const std::vector<std::uint8_t> before(copy.video().graphics(),
                                         copy.video().graphics() + VideoMemory::visible_size);
  const Worms worms_before = copy.worms();
  copy.enter(turn_key(1, -1));
  EXPECT_TRUE(copy.frame_unless_over(outcome_seen));
  EXPECT_EQ(outcome_seen, RoundOutcome::player2_crashed);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), copy.video().graphics()));
  EXPECT_TRUE(same_worm(copy.worms().worm1, worms_before.worm1));
  EXPECT_TRUE(same_worm(copy.worms().worm2, worms_before.worm2));
  EXPECT_EQ(copy.keys().size(), 1u);
}

// What a network game's lockstep knows, set by hand: this machine the host (player 1).
struct KnownKeys final : KeysAhead {
  std::int64_t entered = -1, own = -1, other = -1;
  std::map<std::int64_t, std::vector<KeyString>> own_keys, other_keys;
  std::int64_t entered_tick() const override { return entered; }
  std::int64_t own_known_through() const override { return own; }
  std::int64_t other_known_through() const override { return other; }
  void known_presses(std::int64_t tick, std::vector<KeyString>& presses) const override {
    if (const auto it = own_keys.find(tick); it != own_keys.end()) {
      presses.insert(presses.end(), it->second.begin(), it->second.end());
    }
    if (tick > other) return;
    if (const auto it = other_keys.find(tick); it != other_keys.end()) {
      presses.insert(presses.end(), it->second.begin(), it->second.end());
    }
  }
};

// Two worms on an empty field, worm 1 going right from (100, 100), worm 2 left from
// (200, 150); the game confirmed through tick 4, five frames played; delay 2.
class Ahead : public ::testing::Test {
 protected:
  void SetUp() override {
    vm->screen().set_graphics_mode();
    place_worms(worms, LevelRecord{"", 100, 100, 200, 150, 3, 7, 40, 44, ""});
    for (std::int64_t t = 0; t <= 4; ++t) enter_tick(t);
    keys.other = 4;
    keys.own = 6;
  }
  // Tick t entering the game with the keys both machines pressed in it, then its frame.
  bool enter_tick(std::int64_t t) {
    std::vector<KeyString> entering;
    if (t > keys.entered) keys.known_presses(t, entering);
    if (const auto it = keys.other_keys.find(t); t > keys.other && it != keys.other_keys.end()) {
      entering.insert(entering.end(), it->second.begin(), it->second.end());
    }
    for (const KeyString& key : entering) {
      vm->keyboard().enter(key);
      ahead.entered(t, {TickInput::Kind::key, key});
    }
    keys.entered = t;
    keys.other = std::max(keys.other, t);
    return play_frame(vm.machine(), worms, outcome);
  }
  int shown_pixel(int x, int y) { return shown->pixel(static_cast<std::size_t>(y) * 320 + x); }
  void show() { shown = &ahead.shown(vm.machine(), &worms, keys); }

  virt::VirtualMachine vm;
  Worms worms;
  RoundOutcome outcome{};
  KnownKeys keys;
  RoundAhead ahead;
  const VideoMemory* shown = nullptr;
};

TEST_F(Ahead, OwnKeysShowAtOnceAndTheOtherWormGoesStraightOnUntilItsKeysCome) {
  keys.own_keys[6] = {turn_key(1, 1)};     // pressed for tick 6: worm 1 turns down there
  keys.other_keys[5] = {turn_key(2, -1)};  // the other's turn at tick 5, not come yet
  show();
  EXPECT_TRUE(ahead.ahead());
  EXPECT_EQ(ahead.shown_tick(), 6);
  EXPECT_EQ(shown_pixel(107, 101), 40);  // worm 1 turned at once on the picture...
  EXPECT_EQ(vm->video().pixel(100 * 320 + 105), 40);
  EXPECT_EQ(vm->video().pixel(101 * 320 + 107), 0);  // ...and not yet in the game
  EXPECT_EQ(shown_pixel(194, 150), 44);              // worm 2 guessed straight on
  EXPECT_EQ(shown_pixel(193, 150), 44);

  // The other's keys for 5 come: the next picture starts again from the same confirmed
  // round, and worm 2 is drawn turned; the guessed pixels are gone, and marked as changed.
  const std::uint64_t seen = shown->version();
  keys.other = 5;
  show();
  EXPECT_EQ(shown_pixel(194, 150), 0);
  EXPECT_EQ(shown_pixel(193, 150), 0);
  EXPECT_EQ(shown_pixel(194, 151), 44);
  EXPECT_EQ(shown_pixel(193, 152), 44);
  EXPECT_TRUE(shown->row_written_since(150, seen));
  EXPECT_EQ(shown_pixel(107, 101), 40);

  // The game enters 5 and 6: the picture at 8 matches the game once it gets there.
  enter_tick(5);
  enter_tick(6);
  keys.own = 8;
  show();
  EXPECT_EQ(ahead.shown_tick(), 8);
  enter_tick(7);
  enter_tick(8);
  EXPECT_TRUE(same_screen(*shown, vm->video()));
  // Tick 5 was shown on a wrong guess for two ticks (5 and 6), then right; 6 was guessed
  // right. Ticks 7 and 8 were guessed too, right.
  show();
  EXPECT_EQ(ahead.guesses().wrong, 1u);
  EXPECT_EQ(ahead.guesses().wrong_ticks, 2u);
  EXPECT_EQ(ahead.guesses().most_ticks, 2);
  EXPECT_EQ(ahead.guesses().ticks, 4u);
}

TEST_F(Ahead, ACrashIsShownOnlyOnceTheGameHasIt) {
  // Worm 1 heads for worm 2's trail: the picture stops before the crash frame, and the
  // round's end shows from the game's screen.
  place_worms(worms, LevelRecord{"", 180, 150, 100, 10, 1, 5, 40, 44, ""});
  vm->screen().fill_box(170, 145, 190, 145, 7);  // a wall 5 rows above worm 1
  keys.own = 4 + 8;
  show();
  EXPECT_EQ(ahead.shown_tick(), 4 + 4);  // up to row 146, not onto the wall
  EXPECT_EQ(shown_pixel(180, 146), 40);
  EXPECT_EQ(shown->pixel(145 * 320 + 180), 7);
  std::int64_t t = 5;
  while (!enter_tick(t)) ++t;
  EXPECT_EQ(t, 9);
  EXPECT_EQ(&ahead.shown(vm.machine(), nullptr, keys), &vm->video());
  EXPECT_FALSE(ahead.ahead());
}

TEST_F(Ahead, KeysThatComeAsGuessedRedrawNothing) {
  // The picture stays as it is (no new version for the window to draw) while the other's
  // keys come as the copy guessed them; it is drawn again once some differ.
  keys.other_keys[6] = {turn_key(2, 1)};
  show();
  const std::uint64_t version = shown->version();
  keys.other = 5;
  show();
  EXPECT_EQ(shown->version(), version);
  EXPECT_EQ(shown_pixel(193, 150), 44);
  keys.other = 6;
  show();
  EXPECT_NE(shown->version(), version);
  EXPECT_EQ(shown_pixel(193, 150), 0);
  EXPECT_EQ(shown_pixel(193, 149), 44);
}

TEST_F(Ahead, NothingRunsAheadOutsideARoundsFrames) {
  keys.own_keys[5] = {turn_key(1, 1)};
  EXPECT_EQ(&ahead.shown(vm.machine(), nullptr, keys), &vm->video());
  EXPECT_FALSE(ahead.ahead());
  EXPECT_EQ(ahead.shown_tick(), -1);
}

}  // namespace
}  // namespace quorvex
