// The pacing every real host shares, on a clock the test moves: which waits sleep through
// ticks and which go a tick at a time for a key source.

#include "hosts/paced/paced_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net/pace.h"
#include "platform/keyboard.h"
#include "platform/video_memory.h"

namespace quorvex {
namespace {

// A host whose pauses end at once at their deadline; one without a deadline ends with a key
// that came while it slept, a second later. A person presses a key after 100 pauses anyway,
// so that no wait goes on for ever.
class StepHost final : public PacedHost {
 public:
  StepHost() : PacedHost(0, 0, 0) {}
  std::vector<std::optional<std::int64_t>> pauses;

 private:
  std::int64_t real_now_us() const override { return now_us_; }
  void pause(std::optional<std::int64_t> deadline_us, bool /*until_input*/) override {
    pauses.push_back(deadline_us);
    if (deadline_us && pauses.size() < 100) {
      now_us_ = std::max(now_us_, *deadline_us);
    } else {
      now_us_ += 1'000'000;
      delivery().queue({TickInput::Kind::key, "a"});
    }
  }
  std::int64_t now_us_ = 0;
};

// Presses a key at its `press_at`-th look (0: never); says whether it needs the ticks.
class CountingSource final : public KeySource {
 public:
  CountingSource(bool needs, int press_at) : needs_(needs), press_at_(press_at) {}
  void at_tick_start(std::int64_t tick, const VideoMemory&,
                     std::vector<KeyString>& presses) override {
    ticks.push_back(tick);
    if (static_cast<int>(ticks.size()) == press_at_) presses.push_back("b");
  }
  bool needs_ticks(const VideoMemory&) const override { return needs_; }
  std::vector<std::int64_t> ticks;

 private:
  bool needs_;
  int press_at_;
};

TEST(PacedHost, AWaitForAKeyGoesTickByTickOnlyWhileASourceNeedsTheTicks) {
  VideoMemory video;
  KeyboardQueue keyboard;
  {
    // A source that needs them is asked at every tick until it presses.
    StepHost host;
    CountingSource source(true, 5);
    host.add_source(source);
    host.attach(video, keyboard);
    host.wait_for_press(keyboard.press_count());
    EXPECT_EQ(source.ticks, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    for (const auto& pause : host.pauses) EXPECT_TRUE(pause.has_value());
    EXPECT_EQ(keyboard.size(), 1u);
  }
  {
    // One that needs none lets the host sleep until the key: asked at the key's tick alone.
    StepHost host;
    CountingSource source(false, 0);
    host.add_source(source);
    host.attach(video, keyboard);
    host.wait_for_press(keyboard.press_count());
    ASSERT_EQ(host.pauses.size(), 2u);
    EXPECT_FALSE(host.pauses[0].has_value()) << "a sleep with no deadline";
    // The key came a second in: tick 18 (18.2 ticks a second), where the source looks once.
    EXPECT_EQ(source.ticks, (std::vector<std::int64_t>{18}));
    EXPECT_EQ(host.clock().tick(), 18);
  }
}

TEST(PacedHost, AGameJoinedUnderWayCatchesUpUnpacedThenFollowsAtTheRealPace) {
  VideoMemory video;
  KeyboardQueue keyboard;
  StepHost host;
  // Inputs known through tick 60, the source's press at its 60th look, tick 60.
  CountingSource source(true, 60);
  host.add_source(source);
  host.catch_up_with([](std::int64_t tick) { return 60 - tick; });
  host.attach(video, keyboard);
  host.wait_for_press(keyboard.press_count());
  ASSERT_EQ(source.ticks.size(), 60u);
  EXPECT_FALSE(host.catching_up());
  // No tick waited until no more than kFollowTicks were known ahead; from that real moment
  // (0: the catching up took none) each tick is due a tick's time after the one before.
  const std::int64_t caught_up_at = 60 - PacedHost::kFollowTicks;
  std::vector<std::optional<std::int64_t>> paced;
  for (std::int64_t t = caught_up_at; t <= 60; ++t) {
    paced.emplace_back(CountedTime::tick_start_us(t) - CountedTime::tick_start_us(caught_up_at));
  }
  EXPECT_EQ(host.pauses, paced);
}

// A network game's pace: a fixed slowing, and a count of the looks at its link.
class FixedPace final : public net::TickPace {
 public:
  explicit FixedPace(std::int64_t us) : us_(us) {}
  std::int64_t slowing_us() const override { return us_; }
  int wait_fd() const override { return -1; }
  void look() override { ++looks; }
  int looks = 0;

 private:
  std::int64_t us_;
};

TEST(PacedHost, ANetworkGameBeginsAtItsAgreedMomentAndEachTickComesAsMuchLaterAsItsPaceAsks) {
  VideoMemory video;
  KeyboardQueue keyboard;
  for (const std::int64_t slowing : {std::int64_t{0}, std::int64_t{1'000}}) {
    StepHost host;
    CountingSource source(true, 6);
    FixedPace pace(slowing);
    host.add_source(source);
    host.follow(pace);
    host.sources_see_tick_zero();
    host.begin_at(2'000'000);
    host.attach(video, keyboard);
    host.wait_for_press(keyboard.press_count());
    ASSERT_EQ(source.ticks, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5})) << slowing;
    // Each tick's last pause ends at its moment: tick 0 at the begin, each after it a tick
    // and the slowing after the one before, never sooner.
    std::vector<std::int64_t> moments;
    for (const auto& pause : host.pauses) {
      ASSERT_TRUE(pause.has_value());
      if (moments.empty() || *pause != moments.back()) moments.push_back(*pause);
    }
    ASSERT_EQ(moments.size(), 6u) << slowing;
    for (std::size_t t = 0; t < moments.size(); ++t) {
      EXPECT_EQ(moments[t], 2'000'000 + CountedTime::tick_start_us(static_cast<std::int64_t>(t)) +
                                slowing * static_cast<std::int64_t>(t))
          << slowing << " tick " << t;
    }
    EXPECT_GE(pace.looks, 6) << "the link looked at while waiting for each tick";
  }
}

}  // namespace
}  // namespace quorvex
