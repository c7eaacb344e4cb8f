#include "hosts/sdl/real_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "log/log_source.h"
#include "platform/keyboard.h"
#include "platform/video_memory.h"
#include "players/seats.h"

namespace quorvex::sdl {

namespace {

// How often a test's hook is called while the host sleeps.
constexpr std::int64_t kHookPassUs = 2000;

// A tick held back this long for another machine's keys shows in the title; shorter waits
// come and go too often to read.
constexpr std::int64_t kHeldTitleUs = 500'000;
// How long a wait for another machine's keys sleeps before its source looks again.
constexpr std::int64_t kSourceLookUs = 10'000;

// What the window's controls take from the command line.
ControlOptions control_options(const SdlOptions& options, Console& console) {
  ControlOptions controls;
  // main took every value already; one it refused never gets here.
  for (const std::string& keys : options.keys) add_key_choice(keys, controls.keys);
  controls.screenshots = options.screenshot_dir;
  controls.quiet = options.quiet;
  // A pad alone plays the person's player: none takes a seat the computer steers, nor,
  // in a network game, the other machine's.
  controls.computer = options.computer.plays;
  if (options.network.mode == NetworkOptions::Mode::host) controls.computer[1] = true;
  if (options.network.mode == NetworkOptions::Mode::join) controls.computer[0] = true;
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
    : PacedHost(options.replay ? options.replay->log->start_hundredths
                               : options.start_hundredths.value_or(local_time_of_day_hundredths()),
                options.replay ? options.replay->log->melt_rate : options.melt_steps_per_second,
                EventWait::now_us()),
      window_(window),
      events_(events),
      controls_(window.sdl_window(), control_options(options, console)),
      console_(console),
      hooks_(hooks),
      // A network game turns the person's keys toward their own worm as it sends them.
      computer_(options.network.mode == NetworkOptions::Mode::none ? options.computer
                                                                   : players::ComputerSeats{}) {
  if (options.fullscreen) controls_.set_fullscreen(true);
  if (options.replay) {
    start_replay(std::make_unique<log::LogKeySource>(*options.replay),
                 options.replay->cut_short_at);
    if (options.replay->end) held_until_ = options.replay->end->held_until;
    show_replay_title();
  }
}

void RealHost::show_replay_title() {
  const std::string title = ran_out_.empty() ? replay_state() : ran_out_;
  SDL_SetWindowTitle(window_.sdl_window(), ("Quorvex - " + title).c_str());
}

void RealHost::replay_ran_out(std::int64_t last_tick) {
  ran_out_ = "the log ends at tick " + std::to_string(last_tick) + ": Esc ends the replay";
  show_replay_title();
}

void RealHost::report(std::string_view text) {
  console_.line(text);
  last_report_size_ = std::min(text.size(), last_report_.size());
  std::copy_n(text.begin(), last_report_size_, last_report_.begin());
}

bool RealHost::replay_key(SDL_Scancode code) {
  std::optional<ReplayControl::Command> command;
  switch (code) {
    case SDL_SCANCODE_SPACE:
      command = ReplayControl::Command::pause;
      break;
    // + is Shift and = on most keyboards; either, with or without Shift.
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
      command = ReplayControl::Command::faster;
      break;
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
      command = ReplayControl::Command::slower;
      break;
    case SDL_SCANCODE_RIGHT:
      command = ReplayControl::Command::jump;
      break;
    case SDL_SCANCODE_ESCAPE:
      // The end of the replay, as closing the window ends it.
      queue_close();
      return true;
    default:
      return false;
  }
  replay_command(*command);
  show_replay_title();
  return true;
}

bool RealHost::read_events(bool any_key) {
  if (hooks_.each_pass) hooks_.each_pass();
  if (events_.take_signal()) queue_close();
  bool key_down = false;
  SDL_Event e;
  // One pump for all of them: SDL_PollEvent would pump again for every event.
  events_.pump();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    // A replay's own keys first; no other key or pad reaches the game of a replay.
    if (replaying() && !any_key && e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
        replay_key(e.key.keysym.scancode)) {
      continue;
    }
    if (watching_ && !any_key && e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
        e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
      queue_close();
      continue;
    }
    // Keys, pads, screenshots and Alt+Enter: what reaches the game comes back as presses.
    presses_.clear();
    if (controls_.handle(e, video(), shown(), presses_) == WindowControls::Taken::yes) {
      for (const KeyPress& press : presses_) {
        key_down = true;
        if (!any_key && !replaying()) {
          delivery().queue({TickInput::Kind::key, players::person_key(computer_, press.entry)});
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
  pause_with(deadline_us, until_input, {});
}

void RealHost::pause_or_fds(std::int64_t deadline_us, const std::vector<int>& fds) {
  pause_with(deadline_us, false, fds);
}

void RealHost::pause_with(std::optional<std::int64_t> deadline_us, bool until_input,
                          const std::vector<int>& fds) {
  for (;;) {
    read_events();
    if (until_input && delivery().has_pending()) return;
    if (replay_command_seen()) return;
    const std::int64_t now = EventWait::now_us();
    const VideoMemory& picture = shown();
    if (window_.present(picture, now)) {
      ++frames_;
      if (hooks_.after_frame) hooks_.after_frame(frames_);
    }
    if (deadline_us && now >= *deadline_us) return;
    std::optional<std::int64_t> wake = deadline_us;
    if (const std::int64_t show = window_.next_present_us(picture, now); show >= 0) {
      wake = wake ? std::min(*wake, show) : show;
    }
    // The title's message goes on time while a menu waits.
    if (const std::int64_t title = controls_.ms_to_change(SDL_GetTicks64()); title >= 0) {
      const std::int64_t at = now + title * 1000;
      wake = wake ? std::min(*wake, at) : at;
    }
    if (hooks_.each_pass) wake = std::min(wake.value_or(now + kHookPassUs), now + kHookPassUs);
    // Woken by the deadline alone: whatever comes now enters at the next tick anyway. A
    // descriptor's news ends the pause for whoever waits on it.
    if (!events_.wait(wake, fds) && deadline_us && wake == deadline_us) return;
    if (!fds.empty()) return;
  }
}

void RealHost::read_events_in_jump() {
  read_events();
  if (catching_up() && window_.present(video(), EventWait::now_us())) ++frames_;
}

void RealHost::watch(std::function<std::int64_t(std::int64_t)> known_after) {
  watching_ = true;
  catch_up_with(std::move(known_after));
  set_title("watching");
}

void RealHost::catching_up_changed() {
  set_title(catching_up() ? "watching, catching up" : "watching");
}

void RealHost::hold_screen(std::optional<std::int64_t> until_us) {
  for (;;) {
    // A replay's keys stay the viewer's: Esc ends it, Space pauses the time it is shown.
    if (read_events(!replaying()) || close_queued()) return;
    const std::int64_t now = EventWait::now_us();
    // A log from before the window kept its time ends the replay at once.
    const std::optional<std::int64_t> due =
        replaying() ? replay_due_us(held_until_.value_or(0)) : until_us;
    if (due && now >= *due) return;
    // After the program no round is in play: the game's screen, drawn afresh where the
    // window showed a round ahead of it when a network game ended.
    const VideoMemory& picture = shown();
    if (window_.present(picture, now)) ++frames_;
    const std::int64_t show = window_.next_present_us(picture, now);
    std::optional<std::int64_t> wake = due;
    if (show >= 0) wake = wake ? std::min(*wake, show) : show;
    if (hooks_.each_pass) wake = std::min(wake.value_or(now + kHookPassUs), now + kHookPassUs);
    events_.wait(wake);
  }
}

void RealHost::set_title(const std::string& state) {
  title_ = "Quorvex - " + state;
  if (!held_titled_) controls_.set_title(title_);
}

void RealHost::wait_for_sources(const std::vector<int>& fds, std::int64_t held_us) {
  if (held_us >= kHeldTitleUs && !held_titled_) {
    held_titled_ = true;
    // A watcher's game waits only for the host's feed, never for the other player itself.
    controls_.set_title(watching_ ? "Quorvex - watching, waiting for the host"
                                  : "Quorvex - waiting for the other player");
  }
  read_events();
  const std::int64_t now = EventWait::now_us();
  if (window_.present(shown(), now)) {
    ++frames_;
    if (hooks_.after_frame) hooks_.after_frame(frames_);
  }
  const std::int64_t wake = now + (hooks_.each_pass ? kHookPassUs : kSourceLookUs);
  events_.wait(wake, fds);
}

void RealHost::sources_ready() {
  if (!held_titled_) return;
  held_titled_ = false;
  controls_.set_title(title_);
}

void RealHost::show_ahead(Machine& machine, const KeysAhead& keys,
                          std::function<void(std::int64_t, std::int64_t)> wrong_guess) {
  ahead_machine_ = &machine;
  ahead_keys_ = &keys;
  ahead_.on_wrong_guess(std::move(wrong_guess));
  add_observer(ahead_);
}

const VideoMemory& RealHost::shown() {
  const VideoMemory* picture = &video();
  if (ahead_machine_ != nullptr) {
    picture = &ahead_.shown(*ahead_machine_, in_play_.worms, *ahead_keys_);
  }
  if (picture != last_shown_) {
    // The presenter knows what it drew by the versions of one memory only.
    if (last_shown_ != nullptr) window_.repaint();
    last_shown_ = picture;
  }
  return *picture;
}

}  // namespace quorvex::sdl
