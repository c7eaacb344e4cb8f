// The viewer's controls over a replay in the window: pause, speed, the jump ahead, and the
// pace they give.

#include <gtest/gtest.h>

#include "fixture_data.h"
#include "flow/game.h"
#include "hosts/paced/replay_control.h"
#include "hosts/virtual/virtual_host.h"
#include "log/log_source.h"
#include "platform/fatal_error.h"
#include "test_support.h"

namespace quorvex {
namespace {

using Command = ReplayControl::Command;

TEST(ReplayControl, CommandsChangeTheStateTheTitleShows) {
  const struct {
    std::vector<Command> commands;
    const char* state;
  } cases[] = {
      {{}, "replay"},
      {{Command::faster}, "replay 2x"},
      {{Command::faster, Command::faster, Command::faster, Command::faster, Command::faster,
        Command::faster},
       "replay 16x"},                                                        // at most 16 times
      {{Command::slower, Command::slower, Command::slower}, "replay 1/4x"},  // at least 1/4
      {{Command::slower}, "replay 1/2x"},
      {{Command::faster, Command::pause}, "paused"},
      {{Command::faster, Command::pause, Command::pause}, "replay 2x"},
  };
  for (const auto& c : cases) {
    ReplayControl control(0, 0);
    for (Command k : c.commands) control.apply(k, 0, 0);
    EXPECT_EQ(control.state(), c.state);
  }
}

TEST(ReplayControl, TheGamesTimeIsDueAtTheSpeedChosen) {
  ReplayControl control(1'000'000, 0);
  EXPECT_EQ(control.due_us(500'000, 1'000'000), 1'500'000);
  // Twice as fast from game time 500,000 at real 1,500,000.
  control.apply(Command::faster, 1'500'000, 500'000);
  EXPECT_EQ(control.due_us(700'000, 1'500'000), 1'600'000);
  control.apply(Command::slower, 1'600'000, 700'000);
  control.apply(Command::slower, 1'600'000, 700'000);
  EXPECT_EQ(control.due_us(800'000, 1'600'000), 1'800'000);  // half speed
}

TEST(ReplayControl, APauseHoldsTheGameAndTheResumeGoesOnWithoutRushing) {
  ReplayControl control(0, 0);
  control.apply(Command::pause, 100'000, 100'000);
  EXPECT_EQ(control.due_us(110'000, 5'000'000), std::nullopt);
  control.apply(Command::pause, 9'000'000, 100'000);
  EXPECT_EQ(control.due_us(110'000, 9'000'000), 9'010'000);
}

TEST(ReplayControl, AJumpRunsTenSecondsOfTheGameAtOnceThenTheReplayGoesOnAtItsPace) {
  ReplayControl control(0, 0);
  control.apply(Command::jump, 2'000'000, 2'000'000);
  EXPECT_TRUE(control.jumping());
  EXPECT_EQ(control.due_us(6'000'000, 2'000'100), 2'000'100);
  EXPECT_EQ(control.due_us(11'999'999, 2'000'200), 2'000'200);
  // A second jump while the first runs goes ten seconds past its target.
  control.apply(Command::jump, 2'000'300, 11'999'999);
  EXPECT_EQ(control.due_us(21'999'999, 2'000'400), 2'000'400);
  EXPECT_EQ(control.due_us(22'000'000, 2'000'500), 2'000'500);
  EXPECT_FALSE(control.jumping());
  EXPECT_EQ(control.due_us(22'054'925, 2'000'600), 2'055'425);
}

TEST(ReplayControl, AHostLateByMoreThanATickStartsAgainFromWhereItIs) {
  ReplayControl control(0, 0);
  EXPECT_EQ(control.due_us(1'000'000, 1'500'000), 1'500'000);
  EXPECT_EQ(control.due_us(1'054'925, 1'500'000), 1'554'925);
}

TEST(ReplayControl, EscapeEndsTheReplay) {
  ReplayControl control(0, 0);
  EXPECT_FALSE(control.ended());
  control.apply(Command::end, 5, 5);
  EXPECT_TRUE(control.ended());
}

TEST(LogKeySource, ALogsKeysPressedBySourceGiveTheGameTheLogGives) {
  quorvex::testing::ScratchDir dir;
  quorvex::testing::write_fixture_data(dir.path());
  const auto log = log::parse_script(
      "quorvex-log 1\nprogram 0.1.0\nstart 12:00:00.00\nmelt-rate 500\n"
      "40 key Space\n200 key Space\n400 key Enter\n600 key Enter\n612 key d\n"
      "612 key Shift\n613 key d\n650 end closed\n",
      dir.path());
  ASSERT_EQ(log.error, "");
  // The log as scripted events, and the same keys pressed by a source at each tick's start,
  // as a window replaying it presses them.
  virt::VirtualOptions options;
  options.melt_steps_per_second = 500;
  options.max_ticks = 650;
  virt::VirtualMachine scripted(options, log.events);
  scripted->set_directory(dir.path());
  run_program(scripted.machine(), run_game);
  log::LogKeySource source(log.events);
  EXPECT_EQ(source.close_tick(), 650);
  virt::VirtualMachine pressed(options);
  pressed->set_directory(dir.path());
  pressed.host().add_source(source);
  run_program(pressed.machine(), run_game);
  EXPECT_TRUE(source.exhausted());
  // In the round: the level's picture, with worm 1's trail turned up from its row.
  EXPECT_EQ(pressed->video().graphics()[0], quorvex::testing::field_colour);
  EXPECT_EQ(pressed->video().graphics()[40 * 320 + 16], 40);
  EXPECT_TRUE(std::equal(scripted->video().graphics(), scripted->video().graphics() + 64000,
                         pressed->video().graphics()));
  EXPECT_EQ(scripted.host().tick(), pressed.host().tick());
}

}  // namespace
}  // namespace quorvex
