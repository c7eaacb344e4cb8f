#include "host/virtual/virtual_host.h"

#include <algorithm>
#include <cstdint>

#include "host/virtual/screen_dump.h"

namespace quorvex::virt {

namespace {

constexpr std::int64_t kTimerHz = 1193180;
constexpr std::int64_t kTickDivisor = 65536;
constexpr std::int32_t kHundredthsPerDay = 8640000;

}  // namespace

VirtualHost::VirtualHost(VirtualOptions options, std::vector<ScriptEvent> script)
    : options_(options) {
  options_.max_ticks = std::clamp<std::int64_t>(options_.max_ticks, 0, kMaxTicks);
  std::stable_sort(script.begin(), script.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.tick < b.tick; });
  pending_.assign(script.begin(), script.end());
}

void VirtualHost::attach(VideoMemory& video, KeyboardQueue& keyboard) {
  video_ = &video;
  keyboard_ = &keyboard;
}

// Both conversions multiply a time of at most about kMaxTicks ticks up to this product:
// ten times the limit still fits in 64 bits.
static_assert(kMaxTicks * kTickDivisor * 1000000 < INT64_MAX / 10);

std::int64_t VirtualHost::tick_at(std::int64_t us) {
  return us * kTimerHz / (kTickDivisor * 1000000);
}

std::int64_t VirtualHost::tick_start_us(std::int64_t tick) {
  const std::int64_t den = kTimerHz;
  const std::int64_t num = tick * kTickDivisor * 1000000;
  return (num + den - 1) / den;
}

std::int64_t VirtualHost::tick() const { return tick_at(now_us_); }

void VirtualHost::add_event(ScriptEvent event) {
  // Keep the queue sorted by tick, after every event already given for the same tick.
  auto at = std::upper_bound(pending_.begin(), pending_.end(), event.tick,
                             [](std::int64_t t, const ScriptEvent& e) { return t < e.tick; });
  pending_.insert(at, std::move(event));
}

void VirtualHost::press(std::int64_t tick, std::string key) {
  ScriptEvent e;
  e.tick = tick;
  e.key = std::move(key);
  add_event(std::move(e));
}

bool VirtualHost::check_limit() {
  if (!end_status_ && tick() >= options_.max_ticks) end_status_ = kOutOfTicks;
  return !end_status_;
}

bool VirtualHost::run_due_events() {
  const std::int64_t now = tick();
  // Events after the program has ended are dropped.
  while (!end_status_ && !pending_.empty() && pending_.front().tick <= now) {
    ScriptEvent e = std::move(pending_.front());
    pending_.pop_front();
    switch (e.kind) {
      case ScriptEvent::Kind::key:
        if (keyboard_ == nullptr) break;
        if (e.key.empty())
          keyboard_->note_press();
        else
          keyboard_->push(e.key);
        break;
      case ScriptEvent::Kind::shot:
        if (video_ != nullptr) {
          shot_error_ = write_screen_dump(e.path, *video_);
          // Screens after a missing one are worth nothing to whoever compares them.
          if (!shot_error_.empty()) end_status_ = kShotFailed;
        }
        break;
      case ScriptEvent::Kind::close:
        end_status_ = 0;
        break;
    }
  }
  return !end_status_;
}

std::int32_t VirtualHost::time_of_day_hundredths() {
  if (check_limit()) run_due_events();
  // In integers: floating point can land one hundredth low.
  const std::int64_t h = options_.start_hundredths + tick() * 6553600 / kTimerHz;
  return static_cast<std::int32_t>(h % kHundredthsPerDay);
}

void VirtualHost::idle() {
  if (end_status_) return;
  now_us_ += options_.quantum_us;
  if (check_limit()) run_due_events();
}

void VirtualHost::wait_for_press(std::uint64_t seen) {
  if (!check_limit() || !run_due_events()) return;
  while (keyboard_->press_count() == seen) {
    // Nothing left that could press a key: the run would wait until its last tick.
    const std::int64_t next = pending_.empty() ? options_.max_ticks : pending_.front().tick;
    const std::int64_t target = std::min(next, options_.max_ticks);
    if (target > tick()) now_us_ = tick_start_us(target);
    if (!check_limit() || !run_due_events()) return;
  }
}

}  // namespace quorvex::virt
