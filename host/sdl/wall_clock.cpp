#include "host/sdl/wall_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace quorvex::sdl {

namespace {

constexpr std::int64_t kTimerHz = 1193180;
constexpr std::int64_t kTickDivisor = 65536;

// The local offset from UTC at a moment, daylight saving included.
std::int64_t utc_offset_at(std::int64_t utc_seconds) {
  const std::time_t t = static_cast<std::time_t>(utc_seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::int32_t tick_hundredths(std::int64_t day_microseconds) {
  // In integers throughout: a tick boundary computed in floating point can land a hundredth
  // off. A day has 1.57 million ticks, so day_microseconds x 1,193,180 stays far below 2^63.
  const std::int64_t ticks = day_microseconds * kTimerHz / (kTickDivisor * 1'000'000);
  return static_cast<std::int32_t>(ticks * kTickDivisor * 100 / kTimerHz);
}

std::int64_t microseconds_to_next_tick(std::int64_t day_microseconds) {
  const std::int64_t ticks = day_microseconds * kTimerHz / (kTickDivisor * 1'000'000);
  const std::int64_t numerator = (ticks + 1) * kTickDivisor * 1'000'000;
  const std::int64_t next = std::min((numerator + kTimerHz - 1) / kTimerHz, kMicrosecondsPerDay);
  return next - day_microseconds;
}

std::int64_t local_day_microseconds(std::int64_t utc_microseconds,
                                    std::int64_t utc_offset_seconds) {
  const std::int64_t local = utc_microseconds + utc_offset_seconds * 1'000'000;
  const std::int64_t day = local % kMicrosecondsPerDay;
  return day < 0 ? day + kMicrosecondsPerDay : day;
}

std::int64_t WallClock::day_microseconds() {
  const std::int64_t utc_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  if (utc_us >= offset_valid_until_us_ || offset_valid_until_us_ - utc_us > 2'000'000) {
    // Looked up again once a second, and at once when the system time went back.
    offset_seconds_ = utc_offset_at(utc_us / 1'000'000);
    offset_valid_until_us_ = utc_us + 1'000'000;
  }
  return local_day_microseconds(utc_us, offset_seconds_);
}

std::int32_t WallClock::hundredths() { return tick_hundredths(day_microseconds()); }

std::int64_t WallClock::microseconds_to_next_tick() {
  return quorvex::sdl::microseconds_to_next_tick(day_microseconds());
}

}  // namespace quorvex::sdl
