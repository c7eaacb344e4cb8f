#pragma once
// The real host: the game's counted time paced to the wall clock, SDL's events let in at tick
// starts, and the window drawn in the game's pauses. One thread: the host acts only inside
// the calls where the game already pauses (idle, after_melt_step, wait_for_press), so every
// frame it shows is whole.
//
// In a round the game reads the clock on every pass, and the one pass in about 55 that enters
// a new tick shows what the previous frame drew and sleeps until that tick's moment: one
// wake-up a tick. A pass that read no clock and found no key has seen nothing that time could
// change, so the host sleeps through the ticks until an event instead (a menu waiting for a
// key costs nothing). Inputs that came while the game ran or slept enter at the next tick
// start, in order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/counted_time.h"
#include "host/log_source.h"
#include "host/replay_control.h"
#include "host/sdl/console.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/sdl_run.h"
#include "host/sdl/window.h"
#include "host/sdl/window_controls.h"
#include "platform/host.h"

namespace quorvex::sdl {

class RealHost final : public Host {
 public:
  RealHost(Window& window, EventWait& events, Console& console, const SdlOptions& options,
           const RunHooks& hooks);

  void attach(VideoMemory& video, KeyboardQueue& keyboard) override;
  std::int32_t time_of_day_hundredths() override;
  void idle() override;
  void wait_for_press(std::uint64_t seen) override;
  void after_melt_step() override;
  std::optional<int> end_status() const override;
  bool interactive() const override { return true; }
  void bell() override { controls_.ring_bell(); }
  void report(std::string_view text) override;
  // The last line reported (a fatal error's), for the game log's end; kept without asking for
  // memory, cut to its first 160 bytes.
  std::string_view last_report() const { return {last_report_.data(), last_report_size_}; }

  // A computer player or another source of presses; an observer of every input (a recorder).
  void add_source(KeySource& source) { delivery_.add_source(source); }
  void add_observer(InputObserver& observer) { delivery_.add_observer(observer); }
  const CountedTime& clock() const { return clock_; }

  // After the program: keeps the screen it ended on in the window until a key is pressed or
  // the window is closed.
  void hold_screen();
  std::uint64_t frames() const { return frames_; }

 private:
  // Enters every tick after `before` up to the one the clock is in: shows what the game drew,
  // sleeps until each tick's real moment, then lets the waiting inputs in.
  void enter_ticks(std::int64_t before);
  // Shows what changed and reads SDL's events until the real moment `deadline_us` (none: no
  // limit) or, with `until_input`, until an input waits to enter.
  void pause(std::optional<std::int64_t> deadline_us, bool until_input);
  // SDL's events so far: keys and the close queued for the next tick start, window events
  // handled. With `any_key`, true once a key went down (for hold_screen).
  bool read_events(bool any_key = false);
  void queue_close();
  // The tick due at this real moment, at least the one after the clock's.
  std::int64_t tick_due_now() const;
  // Waits, showing frames and reading events, until the game's moment `game_us` is due: by
  // the pace of the wall clock, or in a replay by the viewer's pause, speed and jump. With
  // `always`, shows and reads once even when the moment has come.
  void wait_until_due(std::int64_t game_us, bool always);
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
  VideoMemory* video_ = nullptr;
  KeyboardQueue* keyboard_ = nullptr;
  CountedTime clock_;
  TickPacer pacer_;
  InputDelivery delivery_;
  // A replay: the log's keys, the tick its window was closed at, the viewer's controls.
  std::unique_ptr<virt::LogKeySource> log_keys_;
  std::optional<std::int64_t> log_close_tick_;
  std::optional<ReplayControl> replay_;
  bool command_seen_ = false;
  std::array<char, 160> last_report_{};
  std::size_t last_report_size_ = 0;
  bool clock_read_ = true;
  bool close_queued_ = false;
  bool closed_ = false;
  std::uint64_t frames_ = 0;
};

// Hundredths of a second since local midnight, now, rounded down.
std::int32_t local_time_of_day_hundredths();

}  // namespace quorvex::sdl
