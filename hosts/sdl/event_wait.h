#pragma once
// How the host sleeps while the game pauses, and what wakes it: an SDL event (a key, the
// window's close, an expose), SIGINT, SIGTERM or SIGHUP, or the deadline. One thread: the
// signals are blocked and read from a signalfd, so none interrupts the game halfway; on X11
// the sleep is one poll() on the X connection and that descriptor, elsewhere SDL's own wait
// in slices short enough that a signal ends the program within a few milliseconds.

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>

#include "hosts/sdl/x11_connection.h"

namespace quorvex::sdl {

class EventWait {
 public:
  // Blocks the three signals in this thread (and so in every thread SDL starts after it).
  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Once the window is open: where its events arrive.
  void watch(SDL_Window* window);

  // Until an SDL event may be waiting, a signal came, or `deadline_us` (a steady-clock moment
  // in microseconds; none: no limit) has passed. True when something came: the caller pumps
  // SDL's events then, as it has just before the call. `also`: up to kMaxAlso more
  // descriptors whose input ends the wait too (another machine's socket).
  static constexpr std::size_t kMaxAlso = 4;
  bool wait(std::optional<std::int64_t> deadline_us, std::span<const int> also = {});
  // Whether one of the signals came since the last call; reads it.
  bool take_signal();

  // Microseconds of the steady clock.
  static std::int64_t now_us();

 private:
  int signal_fd_ = -1;
  X11Connection x11_;
  bool signalled_ = false;
};

}  // namespace quorvex::sdl
