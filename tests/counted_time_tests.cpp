// The counted time every host shares: its ticks, the pace a real host keeps, and the inputs
// entering at tick starts.

#include "input/counted_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "platform/keyboard.h"
#include "platform/video_memory.h"

namespace quorvex {
namespace {

TEST(CountedTime, TickStartsAreRoundedUpToTheMicrosecondAndReadBackAsTheirTick) {
  // Tick 1 starts at 54,925.4 us, tick 3 at 164,776.3 us.
  EXPECT_EQ(CountedTime::tick_start_us(1), 54926);
  EXPECT_EQ(CountedTime::tick_start_us(3), 164777);
  for (const std::int64_t t : std::vector<std::int64_t>{1, 2, 1572863, kMaxCountedTicks}) {
    EXPECT_EQ(CountedTime::tick_at(CountedTime::tick_start_us(t)), t) << t;
    EXPECT_EQ(CountedTime::tick_at(CountedTime::tick_start_us(t) - 1), t - 1) << t;
  }
}

TEST(CountedTime, TheTimeOfDayIsTheStartPlusWholeHundredthsOfTheTicksAndWrapsAtMidnight) {
  CountedTime day(0);
  day.jump_to_tick(3);
  EXPECT_EQ(day.time_of_day_hundredths(), 16);  // floor(16.48), not 3 x 5
  CountedTime late(8639999);                    // 23:59:59.99
  late.jump_to_tick(1);
  EXPECT_EQ(late.time_of_day_hundredths(), 4);
}

TEST(CountedTime, SleepingThroughPassesLandsWhereThePassesOneByOneWould) {
  for (const std::int64_t start_us : {0LL, 333LL, 54925LL, 999999LL}) {
    CountedTime by_passes(0, 3), at_once(0, 3);
    // Off the millisecond grid, as a melt at 3 steps a second leaves the time.
    for (std::int64_t i = 0; i < start_us; i += 333333) by_passes.melt_step(), at_once.melt_step();
    for (const std::int64_t target : {at_once.tick() + 1, at_once.tick() + 40}) {
      while (by_passes.tick() < target) by_passes.idle();
      at_once.idle_until_tick(target);
      EXPECT_EQ(at_once.now_us(), by_passes.now_us()) << start_us << " to " << target;
    }
  }
}

TEST(CountedTime, APacedMeltStepTakesItsShareOfASecondWithoutDrift) {
  CountedTime paced(0, 500), odd(0, 3), timeless(0, 0);
  for (int i = 0; i < 500; ++i) paced.melt_step(), timeless.melt_step();
  for (int i = 0; i < 3; ++i) odd.melt_step();
  EXPECT_EQ(paced.now_us(), 1'000'000);
  EXPECT_EQ(odd.now_us(), 999'999);  // 333,333,333 ns three times
  EXPECT_EQ(timeless.now_us(), 0);
}

TEST(TickPacer, AMomentIsNeverEnteredBeforeItsRealTimeAndALateHostGoesOnFromWhereItIs) {
  TickPacer pacer(1'000'000, 0);
  EXPECT_EQ(pacer.wait_us(54926, 1'000'000), 54926);
  EXPECT_EQ(pacer.wait_us(54926, 1'054'926), 0);
  // Less than a tick late: the schedule holds, the next moment comes on time.
  EXPECT_EQ(pacer.wait_us(54926, 1'090'000), 0);
  EXPECT_EQ(pacer.wait_us(109851, 1'090'000), 19851);
  // A long stall (a slow decode): the schedule starts again there, no rush through ticks.
  EXPECT_EQ(pacer.wait_us(164777, 2'000'000), 0);
  EXPECT_EQ(pacer.wait_us(219702, 2'000'000), 54925);
}

class Presses final : public KeySource {
 public:
  void at_tick_start(std::int64_t tick, const VideoMemory& /*screen*/,
                     std::vector<KeyString>& presses) override {
    asked.push_back(tick);
    if (tick % 2 == 1) presses.push_back("s");
  }
  std::vector<std::int64_t> asked;
};

class Log final : public InputObserver {
 public:
  void entered(std::int64_t tick, const TickInput& input) override {
    lines.push_back(std::to_string(tick) +
                    (input.kind == TickInput::Kind::close ? " close" : " key " + input.key));
  }
  std::vector<std::string> lines;
};

TEST(InputDelivery, QueuedInputsEnterInOrderThenTheSourcesAndNothingAfterTheClose) {
  KeyboardQueue keyboard;
  VideoMemory screen;
  InputDelivery delivery;
  Presses source;
  Log log;
  delivery.attach(keyboard);
  delivery.add_source(source);
  delivery.add_observer(log);
  delivery.queue({TickInput::Kind::key, "a"});
  delivery.queue({TickInput::Kind::key, ""});  // Shift alone: a press, no entry
  delivery.enter_tick(1, screen);
  delivery.queue({TickInput::Kind::close, {}});
  delivery.queue({TickInput::Kind::key, "b"});
  EXPECT_TRUE(delivery.close_queued());
  delivery.enter_tick(2, screen);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"1 key a", "1 key ", "1 key s", "2 close"}));
  EXPECT_EQ(source.asked, std::vector<std::int64_t>{1});
  EXPECT_EQ(keyboard.press_count(), 3u);
  EXPECT_EQ(keyboard.pop(), "a");
  EXPECT_EQ(keyboard.pop(), "s");
  EXPECT_TRUE(delivery.closed());
}

TEST(VirtualHost, ASourceIsAskedAtEveryTickEvenWhileTheGameWaitsForAKey) {
  virt::VirtualMachine vm;
  Presses source;
  Log log;
  vm.host().add_source(source);
  vm.host().add_observer(log);
  vm.host().press(4, "x");
  vm->keyboard().wait_for_key();  // the source's press at tick 1 ends it, before the scripted key
  EXPECT_EQ(vm.host().tick(), 1);
  EXPECT_EQ(source.asked, (std::vector<std::int64_t>{0, 1}));
  while (vm.host().tick() < 5) vm->clock().idle();
  EXPECT_EQ(source.asked, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"1 key s", "3 key s", "4 key x", "5 key s"}));
}

TEST(VirtualHost, ABusyWaitTakesFiftyFivePassesATickAtMost) {
  // The game's speed rests on this count: every wait reads the clock and the keys once a
  // pass, so that a millisecond a pass gives 54 or 55 passes to each tick of 54.9 ms.
  const struct {
    std::int64_t tick;
    int passes;  // from the start to the first pass in that tick
  } rows[] = {{1, 55}, {2, 110}, {3, 165}, {10, 550}, {18, 989}, {1000, 54926}};
  virt::VirtualMachine vm;
  int passes = 0;
  for (const auto& row : rows) {
    while (vm.host().tick() < row.tick) {
      vm->clock().idle();
      ++passes;
    }
    EXPECT_EQ(passes, row.passes) << "tick " << row.tick;
    EXPECT_EQ(vm.host().tick(), row.tick);
  }
}

TEST(VirtualHost, AMeltRateMakesMeltStepsTakeTimeAndNoneWithout) {
  virt::VirtualOptions paced;
  paced.melt_steps_per_second = 500;
  virt::VirtualMachine with_rate(paced), timeless;
  for (int i = 0; i < 100; ++i)
    with_rate->clock().after_melt_step(), timeless->clock().after_melt_step();
  EXPECT_EQ(with_rate.host().now_us(), 200'000);
  EXPECT_EQ(with_rate.host().tick(), 3);
  EXPECT_EQ(timeless.host().now_us(), 0);
}

}  // namespace
}  // namespace quorvex
