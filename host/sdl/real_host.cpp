#include "host/sdl/real_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/keyboard.h"
#include "platform/video_memory.h"
#include "players/skill.h"

namespace quorvex::sdl {

namespace {

// How often a test's hook is called while the host sleeps.
constexpr std::int64_t kHookPassUs = 2000;

// How far a paced melt may run ahead of its moments between two sleeps.
constexpr std::int64_t kMeltAheadUs = 16'000;

// A melt step at the slowest rate spans 18 ticks; more than a few seconds of ticks in one
// step only come from a rate nobody watches, and are entered as one.
constexpr std::int64_t kMaxCatchUpTicks = 200;

// What the window's controls take from the command line.
ControlOptions control_options(const SdlOptions& options, Console& console) {
  ControlOptions controls;
  // main took every value already; one it refused never gets here.
  for (const std::string& keys : options.keys) add_key_choice(keys, controls.keys);
  controls.screenshots = options.screenshot_dir;
  controls.quiet = options.quiet;
  if (options.verbose) {
    controls.say = [&console](const std::string& line) { console.line("quorvex: " + line); };
  }
  return controls;
}

}  // namespace

std::int32_t local_time_of_day_hundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::int64_t utc_us =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(utc_us / 1'000'000);
  std::tm local{};
  const std::int64_t offset = localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff : 0;
  constexpr std::int64_t kDayUs = 86'400'000'000;
  std::int64_t day_us = (utc_us + offset * 1'000'000) % kDayUs;
  if (day_us < 0) day_us += kDayUs;
  return static_cast<std::int32_t>(day_us / 10'000);
}

RealHost::RealHost(Window& window, EventWait& events, Console& console, const SdlOptions& options,
                   const RunHooks& hooks)
    : window_(window),
      events_(events),
      controls_(window.sdl_window(), control_options(options, console)),
      console_(console),
      hooks_(hooks),
      computer_(options.computer),
      clock_(local_time_of_day_hundredths(), options.melt_steps_per_second),
      pacer_(EventWait::now_us(), 0) {
  if (options.fullscreen) controls_.set_fullscreen(true);
}

void RealHost::attach(VideoMemory& video, KeyboardQueue& keyboard) {
  video_ = &video;
  keyboard_ = &keyboard;
  delivery_.attach(keyboard);
}

std::optional<int> RealHost::end_status() const {
  if (closed_) return 0;
  return std::nullopt;
}

std::int32_t RealHost::time_of_day_hundredths() {
  clock_read_ = true;
  return clock_.time_of_day_hundredths();
}

void RealHost::queue_close() {
  if (close_queued_) return;
  close_queued_ = true;
  delivery_.queue({TickInput::Kind::close, {}});
}

bool RealHost::read_events(bool any_key) {
  if (hooks_.each_pass) hooks_.each_pass();
  if (events_.take_signal()) queue_close();
  bool key_down = false;
  SDL_Event e;
  // One pump for all of them: SDL_PollEvent would pump again for every event.
  SDL_PumpEvents();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    // Keys, pads, screenshots and Alt+Enter: what reaches the game comes back as presses.
    presses_.clear();
    if (controls_.handle(e, *video_, presses_) == WindowControls::Taken::yes) {
      for (const KeyPress& press : presses_) {
        key_down = true;
        if (!any_key) {
          delivery_.queue({TickInput::Kind::key, players::person_key(computer_, press.entry)});
        }
      }
      continue;
    }
    if (window_.handle(e)) continue;
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      queue_close();
    }
  }
  controls_.update_title(SDL_GetTicks64());
  console_.flush();
  return key_down;
}

void RealHost::pause(std::optional<std::int64_t> deadline_us, bool until_input) {
  for (;;) {
    read_events();
    if (until_input && delivery_.has_pending()) return;
    const std::int64_t now = EventWait::now_us();
    if (window_.present(*video_, now)) {
      ++frames_;
      if (hooks_.after_frame) hooks_.after_frame(frames_);
    }
    if (deadline_us && now >= *deadline_us) return;
    std::optional<std::int64_t> wake = deadline_us;
    if (const std::int64_t show = window_.next_present_us(*video_, now); show >= 0) {
      wake = wake ? std::min(*wake, show) : show;
    }
    // The title's message goes on time while a menu waits.
    if (const std::int64_t title = controls_.ms_to_change(SDL_GetTicks64()); title >= 0) {
      const std::int64_t at = now + title * 1000;
      wake = wake ? std::min(*wake, at) : at;
    }
    if (hooks_.each_pass) wake = std::min(wake.value_or(now + kHookPassUs), now + kHookPassUs);
    // Woken by the deadline alone: whatever comes now enters at the next tick anyway.
    if (!events_.wait(wake) && deadline_us && wake == deadline_us) return;
  }
}

void RealHost::enter_ticks(std::int64_t before) {
  // One at a time, each at its own moment: a melt step paced at one a second spans eighteen
  // ticks, and a close in the first of them must not wait for the last. The last is entered
  // at the moment the clock has reached.
  for (std::int64_t t = std::max(before + 1, clock_.tick() - kMaxCatchUpTicks);
       t <= clock_.tick() && !closed_; ++t) {
    const std::int64_t game_us =
        t == clock_.tick() ? clock_.now_us() : CountedTime::tick_start_us(t);
    const std::int64_t now = EventWait::now_us();
    pause(now + pacer_.wait_us(game_us, now), false);
    delivery_.enter_tick(t, *video_);
    controls_.tick(*video_);
    if (delivery_.closed()) closed_ = true;
  }
}

std::int64_t RealHost::tick_due_now() const {
  const std::int64_t game_us = pacer_.game_us_at(EventWait::now_us());
  return std::max(clock_.tick() + 1, CountedTime::tick_at(game_us));
}

void RealHost::idle() {
  if (closed_) return;
  const std::int64_t before = clock_.tick();
  const bool saw_nothing = !clock_read_ && keyboard_->size() == 0 && !delivery_.has_sources();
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

void RealHost::after_melt_step() {
  if (closed_ || clock_.melt_steps_per_second() <= 0) return;
  const std::int64_t before = clock_.tick();
  clock_.melt_step();
  if (clock_.tick() != before) {
    enter_ticks(before);
    return;
  }
  // Steps go ahead of their moment by up to a frame's time, then the host sleeps: the window
  // shows the same melt block by block at sixty frames a second, woken some sixty times a
  // second instead of at every step. Ticks still enter at their moments (above).
  const std::int64_t now = EventWait::now_us();
  if (const std::int64_t wait = pacer_.wait_us(clock_.now_us(), now); wait > kMeltAheadUs) {
    pause(now + wait, false);
  }
}

void RealHost::wait_for_press(std::uint64_t seen) {
  while (!closed_ && keyboard_->press_count() == seen) {
    if (delivery_.has_sources()) {
      // A source may press at any tick: the wait goes a tick at a time.
      clock_.jump_to_tick(clock_.tick() + 1);
    } else {
      pause(std::nullopt, true);
      clock_.jump_to_tick(tick_due_now());
    }
    enter_ticks(clock_.tick() - 1);
  }
}

void RealHost::hold_screen() {
  for (;;) {
    if (read_events(true) || close_queued_) return;
    const std::int64_t now = EventWait::now_us();
    if (window_.present(*video_, now)) ++frames_;
    const std::int64_t show = window_.next_present_us(*video_, now);
    std::optional<std::int64_t> wake;
    if (show >= 0) wake = show;
    if (hooks_.each_pass) wake = std::min(wake.value_or(now + kHookPassUs), now + kHookPassUs);
    events_.wait(wake);
  }
}

}  // namespace quorvex::sdl
