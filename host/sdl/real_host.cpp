#include "host/sdl/real_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/keyboard.h"
#include "platform/video_memory.h"

namespace quorvex::sdl {

namespace {

// How often a test's hook is called while the host sleeps.
constexpr std::int64_t kHookPassUs = 2000;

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
    : PacedHost(local_time_of_day_hundredths(), options.melt_steps_per_second, EventWait::now_us()),
      window_(window),
      events_(events),
      controls_(window.sdl_window(), control_options(options, console)),
      console_(console),
      hooks_(hooks) {
  if (options.fullscreen) controls_.set_fullscreen(true);
}

std::int64_t RealHost::real_now_us() const { return EventWait::now_us(); }

void RealHost::queue_close() {
  if (close_queued_) return;
  close_queued_ = true;
  delivery().queue({TickInput::Kind::close, {}});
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
    if (controls_.handle(e, video(), presses_) == WindowControls::Taken::yes) {
      for (const KeyPress& press : presses_) {
        key_down = true;
        if (!any_key) delivery().queue({TickInput::Kind::key, press.entry});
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
    if (until_input && delivery().has_pending()) return;
    const std::int64_t now = EventWait::now_us();
    if (window_.present(video(), now)) {
      ++frames_;
      if (hooks_.after_frame) hooks_.after_frame(frames_);
    }
    if (deadline_us && now >= *deadline_us) return;
    std::optional<std::int64_t> wake = deadline_us;
    if (const std::int64_t show = window_.next_present_us(video(), now); show >= 0) {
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

void RealHost::after_tick_entered() { controls_.tick(video()); }

void RealHost::hold_screen() {
  for (;;) {
    if (read_events(true) || close_queued_) return;
    const std::int64_t now = EventWait::now_us();
    if (window_.present(video(), now)) ++frames_;
    const std::int64_t show = window_.next_present_us(video(), now);
    std::optional<std::int64_t> wake;
    if (show >= 0) wake = show;
    if (hooks_.each_pass) wake = std::min(wake.value_or(now + kHookPassUs), now + kHookPassUs);
    events_.wait(wake);
  }
}

}  // namespace quorvex::sdl
