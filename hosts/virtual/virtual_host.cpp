#include "hosts/virtual/virtual_host.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>

#include "devices/files/screen_dump.h"

namespace quorvex::virt {

VirtualHost::VirtualHost(VirtualOptions options, std::vector<log::ScriptEvent> script)
    : options_(options), clock_(options.start_hundredths, options.melt_steps_per_second) {
  options_.max_ticks = std::clamp<std::int64_t>(options_.max_ticks, 0, kMaxTicks);
  std::stable_sort(
      script.begin(), script.end(),
      [](const log::ScriptEvent& a, const log::ScriptEvent& b) { return a.tick < b.tick; });
  pending_.assign(script.begin(), script.end());
}

void VirtualHost::attach(VideoMemory& video, KeyboardQueue& keyboard) {
  video_ = &video;
  keyboard_ = &keyboard;
  delivery_.attach(keyboard);
}

void VirtualHost::add_event(log::ScriptEvent event) {
  // Keep the queue sorted by tick, after every event already given for the same tick.
  auto at = std::upper_bound(pending_.begin(), pending_.end(), event.tick,
                             [](std::int64_t t, const log::ScriptEvent& e) { return t < e.tick; });
  pending_.insert(at, std::move(event));
}

void VirtualHost::press(std::int64_t tick, std::string key) {
  log::ScriptEvent e;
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
  // Every tick since the last one entered: its scripted events, then the sources. Without
  // sources a jump enters only the tick it lands on; an event given late for a tick already
  // entered happens at the next reading.
  const std::int64_t first = delivery_.has_sources() ? std::min(entered_tick_ + 1, now) : now;
  for (std::int64_t t = first; t <= now && !end_status_; ++t) {
    // Events after the program has ended are dropped.
    while (!end_status_ && !pending_.empty() && pending_.front().tick <= t) {
      log::ScriptEvent e = std::move(pending_.front());
      pending_.pop_front();
      switch (e.kind) {
        case log::ScriptEvent::Kind::key:
          delivery_.enter(t, TickInput{TickInput::Kind::key, std::move(e.key)});
          break;
        case log::ScriptEvent::Kind::shot:
          if (video_ != nullptr) {
            shot_error_ = write_screen_dump(e.path, *video_);
            // Screens after a missing one are worth nothing to whoever compares them.
            if (!shot_error_.empty()) end_status_ = kShotFailed;
          }
          break;
        case log::ScriptEvent::Kind::close:
          delivery_.enter(t, TickInput{TickInput::Kind::close, {}});
          break;
      }
      if (delivery_.closed() && !end_status_) end_status_ = 0;
    }
    if (t > entered_tick_ && !end_status_ && video_ != nullptr) {
      wait_until_ready(t);
      entered_tick_ = t;
      delivery_.enter_tick(t, *video_);
      if (delivery_.closed()) end_status_ = 0;
    }
  }
  return !end_status_;
}

void VirtualHost::wait_until_ready(std::int64_t t) {
  // Unpaced, but a tick whose keys are still on their way from another machine cannot enter:
  // the run sleeps on the sources' sockets, looking again at least every 10 ms.
  while (!delivery_.ready(t)) {
    std::vector<pollfd> fds;
    for (const int fd : delivery_.wait_fds()) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 10);
  }
}

std::int32_t VirtualHost::time_of_day_hundredths() {
  if (check_limit()) run_due_events();
  return clock_.time_of_day_hundredths();
}

void VirtualHost::idle() {
  if (end_status_) return;
  clock_.idle();
  if (check_limit()) run_due_events();
}

void VirtualHost::after_melt_step() {
  if (end_status_ || options_.melt_steps_per_second <= 0) return;
  clock_.melt_step();
  if (check_limit()) run_due_events();
}

void VirtualHost::wait_for_press(std::uint64_t seen) {
  if (!check_limit() || !run_due_events()) return;
  while (keyboard_->press_count() == seen) {
    // Nothing left that could press a key: the run would wait until its last tick. A source
    // may press at any tick, so with one the wait goes a tick at a time.
    std::int64_t next = pending_.empty() ? options_.max_ticks : pending_.front().tick;
    if (delivery_.has_sources()) next = std::min(next, tick() + 1);
    clock_.jump_to_tick(std::min(next, options_.max_ticks));
    if (!check_limit() || !run_due_events()) return;
  }
}

}  // namespace quorvex::virt
