#pragma once
// The real host: the game's counted time paced to the wall clock (by the rules of
// host/paced_host.h), SDL's events let in at tick starts, and the window drawn in the game's
// pauses. One thread: the host acts only inside the calls where the game already pauses
// (idle, after_melt_step, wait_for_press), so every frame it shows is whole.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/paced_host.h"
#include "host/sdl/console.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/sdl_run.h"
#include "host/sdl/window.h"
#include "host/sdl/window_controls.h"

namespace quorvex::sdl {

class RealHost final : public PacedHost {
 public:
  RealHost(Window& window, EventWait& events, Console& console, const SdlOptions& options,
           const RunHooks& hooks);

  bool interactive() const override { return true; }
  void bell() override { controls_.ring_bell(); }
  void report(std::string_view text) override { console_.line(text); }

  // After the program: keeps the screen it ended on in the window until a key is pressed or
  // the window is closed.
  void hold_screen();
  std::uint64_t frames() const { return frames_; }

 private:
  std::int64_t real_now_us() const override;
  // The window's controls see every tick (a title's message times out by them).
  void after_tick_entered() override;
  // Reads SDL's events while it shows and sleeps.
  void pause(std::optional<std::int64_t> deadline_us, bool until_input) override;
  // SDL's events so far: keys and the close queued for the next tick start, window events
  // handled. With `any_key`, true once a key went down (for hold_screen).
  bool read_events(bool any_key = false);
  void queue_close();

  Window& window_;
  EventWait& events_;
  WindowControls controls_;
  std::vector<KeyPress> presses_;  // what one event gave the game
  Console& console_;
  const RunHooks& hooks_;
  bool close_queued_ = false;
  std::uint64_t frames_ = 0;
};

// Hundredths of a second since local midnight, now, rounded down.
std::int32_t local_time_of_day_hundredths();

}  // namespace quorvex::sdl
