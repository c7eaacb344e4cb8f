#pragma once
// Keeping two machines' ticks together. Each machine measures how early the other's keys
// come: for each tick, the milliseconds from the first packet that carried the other's keys
// for it to the moment this machine was due to enter it (negative when they came after, the
// tick held back). It tells the other its measure in its keys packets. When both tick
// together over a link alike both ways, the two measures agree; a machine whose ticks run x
// ms ahead of the other's sees the other's keys x ms later and its own arrive x ms earlier,
// so half the difference of the two measures is how far it runs ahead. That machine enters
// each tick a little later than its moment, at most kMaxSlowing of a tick, until they agree;
// the one behind never hurries.
//
// Every moment is given by the caller, so the measure is the same whatever clock it runs on.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "net/protocol.h"

namespace quorvex::net {

// A tick in microseconds: 65,536 periods of the 1,193,180 Hz timer.
constexpr std::int64_t kTickUs = 54'925;
// The most a machine ahead slows: three hundredths of a tick each tick, 1.6 ms.
constexpr double kMaxSlowing = 0.03;

class TickSync {
 public:
  // Ticks the mean early is taken over (two seconds), and the low early (twenty).
  static constexpr std::size_t kMeanTicks = 36;
  static constexpr std::size_t kLowTicks = 364;
  // Measures a figure needs before it counts.
  static constexpr std::size_t kLeastTicks = 9;
  // Ahead by less than this is agreement: the measures' own noise.
  static constexpr double kAgreeMs = 2;
  // Ahead by this much or more slows by kMaxSlowing; less, by as much less.
  static constexpr double kFullSlowingMs = 60;

  // The other's keys for `tick` came at `now_ms`.
  void arrived(std::int64_t tick, std::uint32_t now_ms);
  // This machine was due to enter `tick` at `now_ms` (it asked for its keys first then).
  void due(std::int64_t tick, std::uint32_t now_ms);
  // What the other measured of this machine's keys, as a keys packet carries it.
  void reported(std::int16_t early_ms, std::int16_t low_early_ms);

  // This machine's measure of the other's keys: the mean early of the last kMeanTicks, and
  // the early that all but the latest 3% of the last kLowTicks reached; kNoEarly until
  // there are kLeastTicks.
  std::int16_t early_ms() const;
  std::int16_t low_early_ms() const;
  // The other's measure of this machine's keys, as last reported.
  std::int16_t their_early_ms() const { return their_early_; }
  std::int16_t their_low_early_ms() const { return their_low_; }
  // How far this machine's ticks run ahead of the other's, in milliseconds (behind when
  // negative); nullopt while either measure is missing.
  std::optional<double> ahead_ms() const;
  // How much later than its moment to enter this machine's next tick.
  std::int64_t slowing_us() const;

  // The delay changes from tick `tick` on, the keys of ticks up to last_old_tick having been
  // sent with the old one: what was measured says nothing of the new delay.
  void restart(std::int64_t last_old_tick);

 private:
  void measure(std::int64_t tick, std::int64_t early_ms);

  std::map<std::int64_t, std::uint32_t> arrived_;  // ticks not yet due: when their keys came
  std::optional<std::pair<std::int64_t, std::uint32_t>> waiting_;  // due, keys not yet come
  std::int64_t last_due_ = -1;
  std::int64_t measured_from_ = 0;
  std::deque<std::int16_t> early_;  // the last kLowTicks measures, oldest first
  std::int16_t their_early_ = kNoEarly;
  std::int16_t their_low_ = kNoEarly;
};

}  // namespace quorvex::net
