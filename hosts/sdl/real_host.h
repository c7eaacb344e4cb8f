#pragma once
// The real host: the game's counted time paced to the wall clock by the rules every real
// host shares (hosts/paced/paced_host.h), SDL's events let in at tick starts, and the window drawn
// in the game's pauses. One thread: the host acts only inside the calls where the game
// already pauses (idle, after_melt_step, wait_for_press), so every frame it shows is whole.
// A replay paces the logged game by its viewer's pause, speed and jump instead.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/ahead/round_ahead.h"
#include "hosts/paced/console.h"
#include "hosts/paced/paced_host.h"
#include "hosts/sdl/drawing/window.h"
#include "hosts/sdl/sdl_run.h"
#include "hosts/sdl/waiting/event_wait.h"
#include "hosts/sdl/window_controls.h"
#include "platform/host.h"

namespace quorvex::sdl {

class RealHost final : public PacedHost {
 public:
  RealHost(Window& window, EventWait& events, Console& console, const SdlOptions& options,
           const RunHooks& hooks);

  bool interactive() const override { return true; }
  void bell() override { controls_.ring_bell(); }
  void report(std::string_view text) override;
  // The last line reported (a fatal error's), for the game log's end; kept without asking for
  // memory, cut to its first 160 bytes.
  std::string_view last_report() const { return {last_report_.data(), last_report_size_}; }

  // After the program: keeps the screen it ended on in the window until a key is pressed or
  // the window is closed; a replay, as long as the logged window kept it, or to Esc or the
  // close; else until the steady-clock moment `until_us` when given.
  void hold_screen(std::optional<std::int64_t> until_us = std::nullopt);
  // The window's title from now on: "Quorvex - " and this ("online, delay 2 ticks").
  void set_title(const std::string& state);
  std::uint64_t frames() const { return frames_; }
  // A watcher's window, its inputs known `known_after(t)` ticks past t: Esc ends watching as
  // the close does, and the title says "watching", and "watching, catching up" while it does.
  void watch(std::function<std::int64_t(std::int64_t)> known_after);
  // The person here ended the program: the close, Esc in a replay or a watcher, a signal.
  bool closed_here() const { return close_queued(); }

  // Where the game holds each round's worms while its frames go on.
  RoundInPlay& round_in_play() { return in_play_; }
  // A network game's player: in a round the window shows the round ahead of the game, on the
  // keys `keys` knows (RoundAhead); `machine` is the game's. `wrong_guess` is told of each
  // guess of the other's keys that was wrong.
  void show_ahead(Machine& machine, const KeysAhead& keys,
                  std::function<void(std::int64_t tick, std::int64_t ticks)> wrong_guess);
  const RoundAhead::Guesses& guesses() const { return ahead_.guesses(); }

 private:
  void pause_with(std::optional<std::int64_t> deadline_us, bool until_input,
                  const std::vector<int>& fds);
  std::int64_t real_now_us() const override { return EventWait::now_us(); }
  // Shows what changed and reads SDL's events until the real moment `deadline_us` (none: no
  // limit) or, with `until_input`, until an input waits to enter.
  void pause(std::optional<std::int64_t> deadline_us, bool until_input) override;
  void pause_or_fds(std::int64_t deadline_us, const std::vector<int>& fds) override;
  void after_tick_entered() override { controls_.tick(video()); }
  // A watcher catching up shows how far it has come, at the frame rate.
  void read_events_in_jump() override;
  void catching_up_changed() override;
  // Another machine's keys are late: the window answers its close and Alt+Enter, and its
  // title says so after half a second, never the game's screen.
  void wait_for_sources(const std::vector<int>& fds, std::int64_t held_us) override;
  void sources_ready() override;
  void replay_ran_out(std::int64_t last_tick) override;
  // The window's title in a replay: its state, or that the log has run out.
  void show_replay_title();
  // What the window shows now: the game's screen, or in a network game's round the copy
  // played ahead. A change from one to the other draws the window afresh.
  const VideoMemory& shown();
  // SDL's events so far: keys and the close queued for the next tick start, window events
  // handled. With `any_key`, true once a key went down (for hold_screen).
  bool read_events(bool any_key = false);
  // A key in a replay: one of the viewer's commands (Space, +, -, Right, Esc), never the
  // game's. True when it was one.
  bool replay_key(SDL_Scancode code);

  Window& window_;
  EventWait& events_;
  WindowControls controls_;
  std::vector<KeyPress> presses_;  // what one event gave the game
  Console& console_;
  const RunHooks& hooks_;
  players::ComputerSeats computer_;
  std::array<char, 160> last_report_{};
  std::size_t last_report_size_ = 0;
  std::uint64_t frames_ = 0;
  std::string title_ = "Quorvex";
  bool watching_ = false;
  bool held_titled_ = false;  // the title says the game waits for the other player
  // A replay: the tick until which the logged window kept the program's last screen.
  std::optional<std::int64_t> held_until_;
  std::string ran_out_;
  RoundInPlay in_play_;
  Machine* ahead_machine_ = nullptr;
  const KeysAhead* ahead_keys_ = nullptr;
  RoundAhead ahead_;
  const VideoMemory* last_shown_ = nullptr;
};

// Hundredths of a second since local midnight, now, rounded down.
std::int32_t local_time_of_day_hundredths();

}  // namespace quorvex::sdl
