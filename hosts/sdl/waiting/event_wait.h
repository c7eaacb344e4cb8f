#pragma once
// How the host sleeps while the game pauses, and what wakes it: an SDL event (a key, the
// window's close, an expose), SIGINT, SIGTERM or SIGHUP, or the deadline. One thread: the
// signals are blocked and read from a signalfd, so none interrupts the game halfway; on X11
// the sleep is one poll() on the X connection and that descriptor, elsewhere SDL's own wait
// in slices short enough that a signal ends the program within a few milliseconds.
//
// On X11 SDL's pump is asked for only when the X connection has something to read: every pump
// reads the socket until it answers EAGAIN, several calls a pass, where a round's wake-up
// needs none. What else SDL's pump does is done here on its own schedule: the pads read on
// every pass while one is plugged in, a look for new pads once a second, the screen saver
// held off, and one more pump a little after the window's events (SDL delivers a focus change
// a moment after X reports it). SDL gives no descriptor for a pad, so each pad's device is
// opened here too and poll() wakes when it has input (its events are read and dropped: SDL
// reads its own copy); a pad without a device to open wakes the sleep every 50 ms instead.

#include <SDL.h>
#include <poll.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/sdl/waiting/x11_connection.h"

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
  // SDL's events then, as it has just before the call.
  // `also`: up to kMaxAlso more descriptors whose input ends the wait too (another
  // machine's socket).
  static constexpr std::size_t kMaxAlso = 4;
  bool wait(std::optional<std::int64_t> deadline_us, std::span<const int> also = {});
  // Brings SDL's event queue up to date (SDL_PumpEvents where the window is no X11 one).
  void pump();
  // Whether one of the signals came since the last call; reads it.
  bool take_signal();

  // Microseconds of the steady clock.
  static std::int64_t now_us();

 private:
  // Opens the devices of the pads plugged in now, closing those of pads gone.
  void watch_pads();
  // Reads what the pads' devices have (polled_ from `first` on) and drops it; false when
  // there was nothing.
  bool drain_pads(std::size_t first);

  int signal_fd_ = -1;
  // The pads' device paths and descriptors (-1 for one without a device to open).
  std::vector<std::string> pad_paths_;
  std::vector<int> pad_fds_;
  std::vector<pollfd> polled_;
  X11Connection x11_;
  bool signalled_ = false;
  // What the last poll() saw on the X connection since the last pump; whether there was one.
  bool x11_readable_ = true;
  bool waited_ = false;
  // Steady-clock moments: the pump that follows the window's events, the next look for pads,
  // the next time the screen saver is held off.
  std::optional<std::int64_t> settle_us_;
  std::int64_t next_pad_look_us_ = 0;
  std::int64_t next_screensaver_us_ = 0;
};

}  // namespace quorvex::sdl
