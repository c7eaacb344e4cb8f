#include "hosts/paced/paced_host.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/video_memory.h"

namespace quorvex {

namespace {

// A melt step at the slowest rate spans 18 ticks; more than a few seconds of ticks in one
// step only come from a rate nobody watches, and are entered as one.
constexpr std::int64_t kMaxCatchUpTicks = 200;

// How far a paced melt may run ahead of its moments between two sleeps.
constexpr std::int64_t kMeltAheadUs = 16'000;

// How long a host held back by a source sleeps before asking it again.
constexpr std::int64_t kSourceLookUs = 10'000;

}  // namespace

PacedHost::PacedHost(std::int32_t start_hundredths, double melt_steps_per_second,
                     std::int64_t real_now_us)
    : clock_(start_hundredths, melt_steps_per_second), pacer_(real_now_us, 0) {}

void PacedHost::attach(VideoMemory& video, KeyboardQueue& keyboard) {
  video_ = &video;
  keyboard_ = &keyboard;
  delivery_.attach(keyboard);
}

std::optional<int> PacedHost::end_status() const {
  if (stopped_) return kTickLimit;
  if (closed_) return 0;
  return std::nullopt;
}

std::int32_t PacedHost::time_of_day_hundredths() {
  clock_read_ = true;
  return clock_.time_of_day_hundredths();
}

void PacedHost::enter_ticks(std::int64_t before) {
  // One at a time, each at its own moment: a melt step paced at one a second spans eighteen
  // ticks, and a close in the first of them must not wait for the last. The last is entered
  // at the moment the clock has reached.
  for (std::int64_t t = std::max(before + 1, clock_.tick() - kMaxCatchUpTicks);
       t <= clock_.tick() && !closed_ && !stopped_; ++t) {
    const std::int64_t game_us =
        t == clock_.tick() ? clock_.now_us() : CountedTime::tick_start_us(t);
    if (runs_out_after_ && t > *runs_out_after_) {
      // Nothing was logged beyond here: the game is held, not played on without its keys,
      // until the viewer ends the replay.
      if (!ran_out_) replay_ran_out(*runs_out_after_);
      ran_out_ = true;
      while (!close_queued_) {
        command_seen_ = false;
        pause(std::nullopt, true);
      }
    }
    if (pace_ && !replay_) pacer_.slow_by(pace_->slowing_us());
    wait_until_due(game_us, true);
    // The logged window's close, at its tick: the replay ends where the game did.
    if (log_close_tick_ && t >= *log_close_tick_) queue_close();
    enter_tick(t);
  }
}

void PacedHost::enter_tick(std::int64_t t) {
  if (stop_tick_ && t >= *stop_tick_) {
    stopped_ = true;
    return;
  }
  hold_for_sources(t);
  before_tick_entered(t);
  delivery_.enter_tick(t, *video_);
  after_tick_entered();
  if (delivery_.closed()) closed_ = true;
}

void PacedHost::enter_first_tick() {
  // At the first pause, where the host may show and wait.
  if (!tick_zero_) return;
  tick_zero_ = false;
  if (clock_.tick() != 0) return;
  wait_until_due(CountedTime::tick_start_us(0), false);
  enter_tick(0);
}

void PacedHost::hold_for_sources(std::int64_t t) {
  if (delivery_.ready(t)) return;
  const std::int64_t since = real_now_us();
  // A close the host queued enters first and ends the game: nothing is left to wait for.
  do {
    wait_for_sources(delivery_.wait_fds(), real_now_us() - since);
  } while (!delivery_.close_queued() && !delivery_.ready(t));
  sources_ready();
}

void PacedHost::wait_for_sources(const std::vector<int>& /*fds*/, std::int64_t /*held_us*/) {
  pause(real_now_us() + kSourceLookUs, false);
}

std::int64_t PacedHost::tick_due_now() const {
  const std::int64_t game_us = pacer_.game_us_at(real_now_us());
  return std::max(clock_.tick() + 1, CountedTime::tick_at(game_us));
}

void PacedHost::idle() {
  if (closed_ || stopped_) return;
  enter_first_tick();
  const std::int64_t before = clock_.tick();
  const bool saw_nothing =
      !clock_read_ && keyboard_->size() == 0 && !delivery_.sources_need_ticks(*video_);
  clock_read_ = false;
  if (saw_nothing) {
    pause(std::nullopt, true);
    clock_.idle_until_tick(tick_due_now());
    enter_ticks(clock_.tick() - 1);
    return;
  }
  clock_.idle();
  if (clock_.tick() != before) enter_ticks(before);
}

void PacedHost::after_melt_step() {
  if (closed_ || stopped_ || clock_.melt_steps_per_second() <= 0) return;
  enter_first_tick();
  const std::int64_t before = clock_.tick();
  clock_.melt_step();
  if (clock_.tick() != before) {
    enter_ticks(before);
    return;
  }
  pace_melt_step(clock_.now_us());
}

void PacedHost::pace_melt_step(std::int64_t game_us) {
  if (runs_unpaced(game_us)) return;
  // A replay's melt keeps the viewer's pace; the pause and the jump hold it at each step.
  if (replay_) {
    wait_until_due(game_us, false);
    return;
  }
  // The screen shows the same melt block by block at sixty frames a second, the host woken
  // some sixty times a second instead of at every step. Ticks still enter at their moments.
  const std::int64_t now = real_now_us();
  if (const std::int64_t wait = pacer_.wait_us(game_us, now); wait > kMeltAheadUs) {
    pause(now + wait, false);
  }
}

void PacedHost::wait_until_due(std::int64_t game_us, bool always) {
  if (replay_) {
    for (;;) {
      command_seen_ = false;
      const std::optional<std::int64_t> due = replay_->due_us(game_us, real_now_us());
      // A jump runs the game as fast as it goes, reading events (a command, the close) on the
      // way and showing only where it lands.
      if (replay_->jumping()) {
        read_events_in_jump();
        if (!command_seen_) return;
        continue;
      }
      // Returns at the due moment, at the close, or at a command that changes the pace.
      pause(due, true);
      if (!command_seen_ || close_queued_) return;
    }
  }
  if (runs_unpaced(game_us)) {
    read_events_in_jump();
    return;
  }
  std::int64_t now = real_now_us();
  std::int64_t wait = pacer_.wait_us(game_us, now);
  if (!pace_) {
    if (always || wait > 0) pause(now + wait, false);
    return;
  }
  // A network game looks at each packet as it comes: how early the other's keys came is
  // what keeps the two machines' ticks together.
  const std::vector<int> fds = {pace_->wait_fd()};
  do {
    pause_or_fds(now + wait, fds);
    pace_->look();
    now = real_now_us();
    wait = pacer_.wait_us(game_us, now);
  } while (wait > 0);
}

bool PacedHost::runs_unpaced(std::int64_t game_us) {
  if (!known_after_) return false;
  const std::int64_t known = known_after_(CountedTime::tick_at(game_us));
  if (!catching_up_ && known > kCatchUpTicks) {
    catching_up_ = true;
    catching_up_changed();
  } else if (catching_up_ && known <= kFollowTicks) {
    catching_up_ = false;
    pacer_.anchor(real_now_us(), game_us);
    catching_up_changed();
  }
  return catching_up_;
}

void PacedHost::start_replay(std::unique_ptr<ReplaySource> recorded,
                             std::optional<std::int64_t> runs_out_after) {
  replay_keys_ = std::move(recorded);
  runs_out_after_ = runs_out_after;
  log_close_tick_ = replay_keys_->close_tick();
  add_source(*replay_keys_);
  replay_.emplace(real_now_us(), 0);
}

std::optional<std::int64_t> PacedHost::replay_due_us(std::int64_t tick) {
  if (!replay_) return real_now_us();
  return replay_->due_us(CountedTime::tick_start_us(tick), real_now_us());
}

std::int64_t PacedHost::tick_at_real_now() const {
  return CountedTime::tick_at(pacer_.game_us_at(real_now_us()));
}

void PacedHost::replay_command(ReplayControl::Command command) {
  if (!replay_) return;
  if (command == ReplayControl::Command::end) {
    queue_close();
    return;
  }
  replay_->apply(command, real_now_us(), clock_.now_us());
  command_seen_ = true;
}

void PacedHost::queue_close() {
  if (close_queued_) return;
  close_queued_ = true;
  delivery_.queue({TickInput::Kind::close, {}});
}

void PacedHost::wait_for_press(std::uint64_t seen) {
  enter_first_tick();
  while (!closed_ && !stopped_ && keyboard_->press_count() == seen) {
    if (delivery_.sources_need_ticks(*video_)) {
      // A source may press at any tick: the wait goes a tick at a time.
      clock_.jump_to_tick(clock_.tick() + 1);
    } else {
      pause(std::nullopt, true);
      clock_.jump_to_tick(tick_due_now());
    }
    enter_ticks(clock_.tick() - 1);
  }
}

}  // namespace quorvex
