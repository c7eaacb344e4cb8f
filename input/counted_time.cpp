/*
 * Keeps the game's counted clock, paces it against real time and lets outside input in at tick
 * starts. Waits and melt steps push a microsecond count forward, and the tick number is derived
 * from it by integer division. For a given tick, a host asks ready() first and then calls
 * enter_tick(), which empties the queue before asking the sources. Once a close is admitted,
 * nothing more enters.
 */
#include "input/counted_time.h"

#include <algorithm>
#include <cmath>

#include "platform/keyboard.h"
#include "platform/video_memory.h"

namespace quorvex {

// Both conversions multiply a time of at most about kMaxCountedTicks ticks up to this
// product: ten times the limit still fits in 64 bits.
static_assert(kMaxCountedTicks * kTickDivisor * 1000000 < INT64_MAX / 10);

CountedTime::CountedTime(std::int32_t start_hundredths, double melt_steps_per_second)
    : start_hundredths_(start_hundredths), melt_rate_(melt_steps_per_second) {
  // Whole nanoseconds a step, rounded once: the same on every machine, since IEEE division
  // is exact to the last bit. A rate below one step a second is not a melt anyone watches.
  if (melt_rate_ > 0 && std::isfinite(melt_rate_)) {
    melt_step_ns_ = std::llround(1e9 / std::max(melt_rate_, 1e-3));
  } else {
    melt_rate_ = 0;
  }
}

std::int32_t CountedTime::time_of_day_hundredths() const {
  return hundredths_at_tick(start_hundredths_, tick());
}

void CountedTime::melt_step() {
  // The remainder carries over: at 60 steps a second a step is 16,666,667 ns, so two steps give
  // 33,333 us with 334 ns kept.
  now_ns_ += melt_step_ns_;
  now_us_ += now_ns_ / 1000;
  now_ns_ %= 1000;
}

void CountedTime::idle_until_tick(std::int64_t t) {
  const std::int64_t gap = tick_start_us(t) - now_us_;
  // Rounds up to whole passes, so the clock lands where single idle() calls would: from 0 to tick
  // 1 (54,926 us) is 55 passes, ending at 55,000.
  if (gap > 0) now_us_ += (gap + kIdleQuantumUs - 1) / kIdleQuantumUs * kIdleQuantumUs;
}

void CountedTime::jump_to_tick(std::int64_t t) {
  if (t <= tick()) return;
  now_us_ = tick_start_us(t);
  now_ns_ = 0;
}

std::int64_t CountedTime::tick_at(std::int64_t us) {
  return us * kTimerHz / (kTickDivisor * 1000000);
}

std::int64_t CountedTime::tick_start_us(std::int64_t tick) {
  const std::int64_t num = tick * kTickDivisor * 1000000;
  // Rounding up makes this the inverse of tick_at, which rounds down: 54,925 us is still tick 0.
  return (num + kTimerHz - 1) / kTimerHz;
}

std::int64_t TickPacer::wait_us(std::int64_t game_us, std::int64_t real_us) {
  const std::int64_t due = due_us(game_us);
  if (real_us - due > kMaxLateUs) {
    anchor(real_us, game_us);
    return 0;
  }
  // A delay of up to one tick keeps the anchor, so later waits shrink until the host has caught
  // up.
  return std::max<std::int64_t>(0, due - real_us);
}

bool InputDelivery::close_queued() const {
  return closed_ || std::any_of(pending_.begin(), pending_.end(), [](const TickInput& i) {
           return i.kind == TickInput::Kind::close;
         });
}

bool InputDelivery::ready(std::int64_t tick) {
  if (closed_) return true;
  bool all = true;
  for (KeySource* source : sources_) {
    switch (source->state_at(tick)) {
      case KeySource::State::ready:
        break;
      case KeySource::State::not_ready:
        // The loop goes on, since a later source may have closed, which overrides the wait.
        all = false;
        break;
      case KeySource::State::closed:
        if (!close_queued()) queue({TickInput::Kind::close, {}});
        return true;
    }
  }
  return all;
}

std::vector<int> InputDelivery::wait_fds() const {
  std::vector<int> fds;
  for (const KeySource* source : sources_) {
    if (const int fd = source->wait_fd(); fd >= 0) fds.push_back(fd);
  }
  return fds;
}

bool InputDelivery::sources_need_ticks(const VideoMemory& screen) const {
  return std::any_of(sources_.begin(), sources_.end(),
                     [&](const KeySource* s) { return s->needs_ticks(screen); });
}

void InputDelivery::enter(std::int64_t tick, const TickInput& input) {
  if (closed_) return;
  if (input.kind == TickInput::Kind::key && taker_ != nullptr) {
    // Observers are not told here; they hear of the key when a source presses it.
    taker_->local_key(tick, input.key);
    return;
  }
  admit(tick, input);
}

void InputDelivery::admit(std::int64_t tick, const TickInput& input) {
  if (input.kind == TickInput::Kind::close) {
    closed_ = true;
  } else if (keyboard_ != nullptr) {
    keyboard_->enter(input.key);
  }
  for (InputObserver* o : observers_) o->entered(tick, input);
}

void InputDelivery::enter_tick(std::int64_t tick, const VideoMemory& screen) {
  while (!pending_.empty()) {
    const TickInput input = std::move(pending_.front());
    pending_.pop_front();
    enter(tick, input);
  }
  if (closed_) return;
  for (KeySource* source : sources_) {
    presses_.clear();
    source->at_tick_start(tick, screen, presses_);
    // Goes past enter(), which would hand the sources' keys back to the taker.
    for (KeyString& key : presses_) admit(tick, TickInput{TickInput::Kind::key, std::move(key)});
  }
}

}  // namespace quorvex
