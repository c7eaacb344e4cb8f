#include "host/sdl/wall_clock.h"

#include <gtest/gtest.h>

#include "host/sdl/melt_pacer.h"

namespace quorvex::sdl {
namespace {

// Tick 1000 of the day runs from 54,925,494 us to 54,980,418 us (65,536 / 1,193,180 s each).
TEST(WallClock, ReadingsWithinOneTickAreEqual) {
  EXPECT_EQ(tick_hundredths(54'925'494), 5492);
  EXPECT_EQ(tick_hundredths(54'950'000), 5492);
  EXPECT_EQ(tick_hundredths(54'980'418), 5492);
}

TEST(WallClock, TheReadingJumpsAtTheTick) {
  EXPECT_EQ(tick_hundredths(54'925'493), 5487);  // tick 999
  EXPECT_EQ(tick_hundredths(54'980'419), 5498);  // tick 1001
  // The first tick after midnight starts 54,926 us in; its start reads 5 hundredths.
  EXPECT_EQ(tick_hundredths(54'925), 0);
  EXPECT_EQ(tick_hundredths(54'926), 5);
}

TEST(WallClock, NoonIsReadInIntegersWithoutLosingAHundredth) {
  // Tick 786,520 starts at 43,199,998,928 us: 11:59:59.999 reads as 11:59:59.99, and floating
  // point would easily land on the hundredth below.
  EXPECT_EQ(tick_hundredths(43'199'998'928), 4'319'999);
  EXPECT_EQ(tick_hundredths(43'199'998'927), 4'319'994);
}

TEST(WallClock, TheLastTickOfTheDayStaysBelowMidnightAndMidnightIsZero) {
  EXPECT_EQ(tick_hundredths(86'399'990'000), 8'639'994);  // 23:59:59.99 is in the last but one
  EXPECT_EQ(tick_hundredths(kMicrosecondsPerDay - 1), 8'639'999);
  EXPECT_EQ(tick_hundredths(0), 0);
}

TEST(WallClock, TheWaitForTheNextTickEndsWhereTheReadingMovesOn) {
  EXPECT_EQ(microseconds_to_next_tick(54'925'494), 54'925);          // from the start of tick 1000
  EXPECT_EQ(microseconds_to_next_tick(54'980'418), 1);               // its last microsecond
  EXPECT_EQ(microseconds_to_next_tick(54'925'493), 1);               // the last of tick 999
  EXPECT_EQ(microseconds_to_next_tick(kMicrosecondsPerDay - 1), 1);  // midnight ends the day
  for (const std::int64_t t : {std::int64_t{0}, std::int64_t{43'199'998'927}}) {
    EXPECT_NE(tick_hundredths(t + microseconds_to_next_tick(t)), tick_hundredths(t)) << t;
    EXPECT_EQ(tick_hundredths(t + microseconds_to_next_tick(t) - 1), tick_hundredths(t)) << t;
  }
}

TEST(WallClock, LocalTimeOfDayAppliesTheOffsetAndWrapsAroundMidnight) {
  constexpr std::int64_t day = kMicrosecondsPerDay;
  const std::int64_t utc_noon = 19'000 * day + 12 * 3'600'000'000LL;
  EXPECT_EQ(local_day_microseconds(utc_noon, 0), 12 * 3'600'000'000LL);
  EXPECT_EQ(local_day_microseconds(utc_noon, 2 * 3600), 14 * 3'600'000'000LL);
  EXPECT_EQ(local_day_microseconds(19'000 * day + 1'000'000, -3600), day - 3'599'000'000LL);
  EXPECT_EQ(local_day_microseconds(19'001 * day - 1, 3600), 3'600'000'000LL - 1);
}

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Time = MeltPacer::Clock::time_point;

TEST(MeltPacer, StepsAreDueOnTheScheduleFromTheMeltsFirstStep) {
  MeltPacer pacer(500);
  const Time t0{milliseconds(10'000)};
  EXPECT_EQ(pacer.step(t0), t0);
  // The game is faster than the schedule: each step waits for its slot, 2 ms apart.
  EXPECT_EQ(pacer.step(t0 + microseconds(30)), t0 + milliseconds(2));
  EXPECT_EQ(pacer.step(t0 + milliseconds(2) + microseconds(30)), t0 + milliseconds(4));
  // A step that came late is due at once, and the next one keeps to the schedule.
  EXPECT_EQ(pacer.step(t0 + milliseconds(7)), t0 + milliseconds(6));
  EXPECT_EQ(pacer.step(t0 + milliseconds(7) + microseconds(10)), t0 + milliseconds(8));
}

TEST(MeltPacer, APauseStartsTheScheduleOfANewMelt) {
  MeltPacer pacer(500);
  const Time t0{milliseconds(10'000)};
  pacer.step(t0);
  pacer.step(t0 + microseconds(10));  // due at t0 + 2 ms
  const Time t1 = t0 + milliseconds(500);
  EXPECT_EQ(pacer.step(t1), t1);
  EXPECT_EQ(pacer.step(t1 + microseconds(10)), t1 + milliseconds(2));
}

TEST(MeltPacer, RateZeroRunsTheMeltUnpaced) {
  MeltPacer pacer(0);
  const Time t0{milliseconds(10'000)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pacer.step(t0 + microseconds(i)), t0 + microseconds(i));
}

TEST(MeltPacer, AnyRateKeepsTheScheduleWithinADay) {
  // 1e-11 steps a second would put the second step 3,000 years away, past what the clock's
  // count can hold.
  for (const double rate : {1e-11, 1e-300, 4.9e-324}) {
    MeltPacer pacer(rate);
    const Time t0{milliseconds(10'000)};
    pacer.step(t0);
    EXPECT_EQ(pacer.step(t0 + microseconds(1)), t0 + std::chrono::hours(24)) << rate;
  }
}

}  // namespace
}  // namespace quorvex::sdl
