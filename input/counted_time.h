#pragma once
// The game's time on every host: counted, not measured. Tick n of a run that starts at time of
// day H0 (whole hundredths) is H0 + n x 65,536 / 1,193,180 s. Time moves on only where the
// game idles (a millisecond a pass), at each step of a paced melt (1/R s), and where
// a wait for a key jumps to the tick its key comes in; decoding and drawing take none of it.
// Inputs from outside enter at the start of a tick, in order, before the first clock reading
// that returns it (InputDelivery). A real host only paces this count to its own clock
// (TickPacer), so the same start time, data and keys give the same game on every host.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "input/tick_input.h"
#include "platform/clock.h"

namespace quorvex {

class KeyboardQueue;
class VideoMemory;

// The longest run any host counts: about six and a half days of the game's time. It keeps
// the clock's microseconds far inside 64 bits.
constexpr std::int64_t kMaxCountedTicks = 10'000'000;

class CountedTime {
 public:
  // melt_steps_per_second 0 (or not above 0): melts take no time.
  explicit CountedTime(std::int32_t start_hundredths = 12 * 360000,
                       double melt_steps_per_second = 0);

  std::int64_t now_us() const { return now_us_; }
  std::int64_t tick() const { return tick_at(now_us_); }
  std::int32_t start_hundredths() const { return start_hundredths_; }
  double melt_steps_per_second() const { return melt_rate_; }
  // The time of day of the current tick: H0 + floor(n x 6,553,600 / 1,193,180) hundredths,
  // in integers (floating point can land one hundredth low), after midnight from 0 again.
  std::int32_t time_of_day_hundredths() const;

  // One pass of a busy wait. A tick holds some 55 passes, and that count is part of the game:
  // a loop that reads one key a pass takes three keys that came in one tick within that tick.
  static constexpr std::int64_t kIdleQuantumUs = 1000;
  void idle() { now_us_ += kIdleQuantumUs; }
  // The passes of a busy wait up to the first one in `tick`, in one go: for a host that knows
  // those passes saw nothing (they read no clock and found no key) and slept through them.
  void idle_until_tick(std::int64_t tick);
  // A melt step: 1/R s when melts are paced. Kept to the nanosecond, so that no rate drifts.
  void melt_step();
  // To the start of `tick` when that is later; never back.
  void jump_to_tick(std::int64_t tick);

  static std::int64_t tick_at(std::int64_t us);
  // The first microsecond of a tick (its start, rounded up to a whole microsecond).
  static std::int64_t tick_start_us(std::int64_t tick);

 private:
  std::int32_t start_hundredths_;
  double melt_rate_;
  std::int64_t melt_step_ns_ = 0;
  std::int64_t now_us_ = 0;
  std::int64_t now_ns_ = 0;  // below the microsecond, 0 to 999
};

// When a real host may enter a moment of the game's time: never before its moment of real
// time, counted from an anchor that ties game time to the host's clock. A host that was busy
// (a slow frame, a long decode, a hidden browser tab) more than a tick past a moment moves the
// anchor instead of rushing through the ticks it missed. Pure arithmetic over the host's
// readings, in microseconds of a monotonic clock.
class TickPacer {
 public:
  static constexpr std::int64_t kMaxLateUs = 65536LL * 1'000'000 / kTimerHz;  // one tick

  TickPacer(std::int64_t real_us, std::int64_t game_us) { anchor(real_us, game_us); }
  void anchor(std::int64_t real_us, std::int64_t game_us) {
    real_anchor_us_ = real_us;
    game_anchor_us_ = game_us;
  }
  // Every moment from here on comes `us` later (never earlier): the host slows.
  void slow_by(std::int64_t us) { real_anchor_us_ += std::max<std::int64_t>(us, 0); }
  // The real moment at which game time `game_us` is due.
  std::int64_t due_us(std::int64_t game_us) const {
    return real_anchor_us_ + (game_us - game_anchor_us_);
  }
  // The game time whose moment is `real_us`.
  std::int64_t game_us_at(std::int64_t real_us) const {
    return game_anchor_us_ + (real_us - real_anchor_us_);
  }
  // The host is about to enter `game_us` at real time `real_us`: how long it must still wait
  // (0 when due). When it is more than a tick late, the schedule starts again from here.
  std::int64_t wait_us(std::int64_t game_us, std::int64_t real_us);

 private:
  std::int64_t real_anchor_us_ = 0;
  std::int64_t game_anchor_us_ = 0;
};

// Inputs on their way into the game. A host queues what arrives from outside whenever it
// sees it; enter_tick lets it all in at the start of a tick, in order, tells the observers,
// then asks the key sources for their presses in that tick.
class InputDelivery {
 public:
  void attach(KeyboardQueue& keyboard) { keyboard_ = &keyboard; }
  void add_observer(InputObserver& observer) { observers_.push_back(&observer); }
  void add_source(KeySource& source) { sources_.push_back(&source); }
  bool has_sources() const { return !sources_.empty(); }
  // From now on every key the host queues or enters goes to `taker`, which enters it among
  // the sources' presses; a close still enters here.
  void divert_keys(LocalKeyTaker& taker) { taker_ = &taker; }
  // Whether every source knows its presses for `tick`. A source that has closed queues a
  // close, so that the tick can enter and end the program.
  bool ready(std::int64_t tick);
  // The descriptors to wait on while ready() is false.
  std::vector<int> wait_fds() const;
  // Whether some source needs the next ticks entered one by one (KeySource::needs_ticks).
  bool sources_need_ticks(const VideoMemory& screen) const;

  void queue(TickInput input) { pending_.push_back(std::move(input)); }
  bool has_pending() const { return !pending_.empty(); }
  // A close queued or entered: a host may stop waiting for the tick start to let it in only
  // where nothing can follow it anyway.
  bool close_queued() const;

  // The start of `tick`: everything queued enters, then each source presses its keys. A
  // close ends the delivery: what follows it is dropped, as events after the end are.
  void enter_tick(std::int64_t tick, const VideoMemory& screen);
  // One input at once, in the current tick (a scripted event the host has just reached).
  void enter(std::int64_t tick, const TickInput& input);
  bool closed() const { return closed_; }

 private:
  // Into the game and to the observers, whoever pressed it.
  void admit(std::int64_t tick, const TickInput& input);

  KeyboardQueue* keyboard_ = nullptr;
  std::vector<InputObserver*> observers_;
  std::vector<KeySource*> sources_;
  LocalKeyTaker* taker_ = nullptr;
  std::deque<TickInput> pending_;
  std::vector<KeyString> presses_;  // reused for the sources' presses
  bool closed_ = false;
};

}  // namespace quorvex
