// How long a key takes from xdotool to the changed pixels on the X server, in a menu and in a
// round: a measurement that make bench runs (by the filter KeyLatency.*), not a test of make test,
// which leaves it out as a disabled case. QUORVEX_GAME names another binary to measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kTrials = 7;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds from typing `key` until `changed` holds for the window's screen; -1 if never.
double latency(WindowGame& game, const std::string& key,
               const std::function<bool(const GameScreen&)>& changed) {
  const auto sent = SteadyClock::now();
  if (!game.type({key})) return -1;
  while (SteadyClock::now() - sent < 2s) {
    if (const auto s = game.look(); s && changed(*s)) {
      return std::chrono::duration<double, std::milli>(SteadyClock::now() - sent).count();
    }
  }
  return -1;
}

GameOptions measured(GameOptions options) {
  if (const char* game = std::getenv("QUORVEX_GAME"); game != nullptr) options.binary = game;
  return options;
}

TEST(KeyLatency, DISABLED_FromAKeyToTheChangedPixelsInAMenuAndInARound) {
  std::vector<double> menu, round, xdotool;
  {
    WindowGame game(measured({}));
    ASSERT_TRUE(game.reach_main_menu());
    std::this_thread::sleep_for(300ms);
    // What xdotool itself takes to start and send a key nobody reads.
    for (int i = 0; i < kTrials; ++i) {
      const auto t = SteadyClock::now();
      game.type({"shift"});
      xdotool.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count());
    }
    // Down moves the highlight from the first item (rows 112 to 119) to the next.
    for (int i = 0; i < kTrials; ++i) {
      const auto before = game.look();
      ASSERT_TRUE(before);
      const int lit = before->count(222, 112, 119);
      menu.push_back(latency(game, i % 2 == 0 ? "Down" : "Up", [&](const GameScreen& s) {
        return std::abs(s.count(222, 112, 119) - lit) > 50;
      }));
      std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * i));
    }
  }
  for (int i = 0; i < kTrials; ++i) {
    WindowGame game(measured({.data = long_duel()}));
    ASSERT_TRUE(game.reach_main_menu());
    ASSERT_TRUE(game.type({"Return"}));
    ASSERT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
    ASSERT_TRUE(game.type({"Return"}));
    ASSERT_TRUE(game.wait_for(both_worms_moving, "both worms moving"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 7 * i));
    // D turns worm 1, running left along row 50, up-left: its first pixel off the row.
    const int colour1 = static_cast<int>(testing::FixtureLevel{}.colour1);
    round.push_back(
        latency(game, "d", [&](const GameScreen& s) { return s.count(colour1, 0, 48) > 0; }));
  }
  std::printf(
      "key latency, median of %d (ms, from starting xdotool): menu %.1f, round %.1f; "
      "xdotool alone %.1f\n",
      kTrials, median(menu), median(round), median(xdotool));
  for (const double ms : menu) EXPECT_GE(ms, 0);
  for (const double ms : round) EXPECT_GE(ms, 0);
}

}  // namespace
}  // namespace quorvex::xwin
