#include "hosts/sdl/waiting/event_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "hosts/sdl/waiting/x11_connection.h"

namespace quorvex::sdl {

namespace {

// Where SDL's own wait is all there is: how long it sleeps before looking for a signal.
constexpr std::int64_t kSignalSliceUs = 10'000;
// SDL holds a focus change back for 200 ms after X reports it (a focus that comes straight
// back is no change); the pump after this long delivers it.
constexpr std::int64_t kSettleUs = 250'000;
// How often new pads are looked for while none is plugged in: the look is two calls.
constexpr std::int64_t kPadLookUs = 1'000'000;
// How often a pad without a device to wait on is read while nothing else wakes the host.
constexpr std::int64_t kPadWithoutDeviceUs = 50'000;
// How often the screen saver's clock is reset, as SDL's own pump does while it is disabled.
constexpr std::int64_t kScreensaverUs = 30'000'000;

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

EventWait::EventWait() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

EventWait::~EventWait() {
  if (signal_fd_ >= 0) ::close(signal_fd_);
  for (int fd : pad_fds_) {
    if (fd >= 0) ::close(fd);
  }
  // Signals that came after the last look stay pending: unblocking would deliver them now,
  // ending the program by their default action before it returns its own status.
}

void EventWait::watch(SDL_Window* window) { x11_ = x11_connection(window); }

std::int64_t EventWait::now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool EventWait::take_signal() {
  // Read only once poll() saw it: a read of an empty signalfd at every pause costs a call.
  if (signalled_ && signal_fd_ >= 0) {
    signalfd_siginfo info{};
    while (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      signalled_ = true;
    }
  }
  const bool came = signalled_;
  signalled_ = false;
  return came;
}

void EventWait::pump() {
  const std::int64_t now = now_us();
  const bool window_input = x11_.events_queued() || x11_readable_ || (!waited_ && x11_.readable());
  const bool settle_due = settle_us_ && now >= *settle_us_;
  if (x11_.fd < 0 || window_input || settle_due) {
    // Something of the window's came: a settling pump follows it.
    if (window_input && x11_.fd >= 0) {
      settle_us_ = now + kSettleUs;
    } else if (settle_due) {
      settle_us_.reset();
    }
    SDL_PumpEvents();
    x11_readable_ = false;
    waited_ = false;
    next_pad_look_us_ = now + kPadLookUs;
    next_screensaver_us_ = now + kScreensaverUs;
    return;
  }
  waited_ = false;
  // A pad's presses are read from its device on every pass, as SDL's pump would; with none
  // plugged in, a look for one now and then.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && (SDL_NumJoysticks() > 0 || now >= next_pad_look_us_)) {
    SDL_JoystickUpdate();
    next_pad_look_us_ = now + kPadLookUs;
  }
  if (now >= next_screensaver_us_) {
    if (SDL_IsScreenSaverEnabled() == SDL_FALSE) x11_.reset_screensaver();
    next_screensaver_us_ = now + kScreensaverUs;
  }
}

void EventWait::watch_pads() {
  const int n = SDL_WasInit(SDL_INIT_JOYSTICK) != 0 ? SDL_NumJoysticks() : 0;
  bool same = n == static_cast<int>(pad_paths_.size());
  for (int i = 0; same && i < n; ++i) {
    const char* path = SDL_JoystickPathForIndex(i);
    same = pad_paths_[static_cast<std::size_t>(i)] == (path != nullptr ? path : "");
  }
  if (same) return;
  for (int fd : pad_fds_) {
    if (fd >= 0) ::close(fd);
  }
  pad_paths_.clear();
  pad_fds_.clear();
  for (int i = 0; i < n; ++i) {
    const char* path = SDL_JoystickPathForIndex(i);
    pad_paths_.emplace_back(path != nullptr ? path : "");
    // SDL's virtual pads, and pads on drivers without a device node, have no path.
    pad_fds_.push_back(
        path != nullptr && *path == '/' ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
  }
}

bool EventWait::drain_pads(std::size_t first) {
  bool came = false;
  for (std::size_t i = first; i < polled_.size(); ++i) {
    if (polled_[i].revents == 0) continue;
    came = true;
    char events[512];
    while (::read(polled_[i].fd, events, sizeof events) > 0) {
    }
    // Unplugged: SDL's pump reports it, and the next wait opens what is plugged then.
    if ((polled_[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) pad_paths_.clear();
  }
  return came;
}

bool EventWait::wait(std::optional<std::int64_t> deadline_us, std::span<const int> also) {
  also = also.first(std::min(also.size(), kMaxAlso));
  waited_ = true;
  // The settling pump's moment ends the sleep as something that came.
  std::optional<std::int64_t> until = deadline_us;
  if (settle_us_) until = until ? std::min(*until, *settle_us_) : *settle_us_;
  if (x11_.fd >= 0) watch_pads();
  for (;;) {
    if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
        x11_.events_queued()) {
      return true;
    }
    const std::int64_t now = now_us();
    if (until && now >= *until) return !deadline_us || now < *deadline_us;
    std::int64_t sleep_us = until ? *until - now : -1;
    if (x11_.fd >= 0) {
      // poll() passes over a descriptor of -1: the signalfd that did not open, a pad's.
      polled_.assign({{signal_fd_, POLLIN, 0}, {x11_.fd, POLLIN, 0}});
      for (const int fd : also) polled_.push_back({fd, POLLIN, 0});
      const std::size_t first_pad = polled_.size();
      bool pad_unwatched = false;
      for (int fd : pad_fds_) {
        polled_.push_back({fd, POLLIN, 0});
        pad_unwatched = pad_unwatched || fd < 0;
      }
      const bool pad_wake = pad_unwatched && (sleep_us < 0 || sleep_us > kPadWithoutDeviceUs);
      if (pad_wake) sleep_us = kPadWithoutDeviceUs;
      // The millisecond rounded up, so that the wait never ends just before its deadline.
      const int timeout_ms =
          sleep_us < 0 ? -1
                       : static_cast<int>(std::min<std::int64_t>((sleep_us + 999) / 1000, 1 << 30));
      const int n = ::poll(polled_.data(), polled_.size(), timeout_ms);
      if (n > 0) {
        if ((polled_[0].revents & POLLIN) != 0) signalled_ = true;
        // A hang-up or an error too: the pump lets Xlib find out.
        if (polled_[1].revents != 0) x11_readable_ = true;
        bool others = false;
        for (std::size_t i = 2; i < first_pad; ++i) others = others || polled_[i].revents != 0;
        const bool pads = drain_pads(first_pad);
        if (polled_[0].revents != 0 || polled_[1].revents != 0 || others || pads) return true;
      }
      // A pad's presses are read by the pump that follows.
      if (n == 0 && pad_wake) return true;
    } else {
      // poll() passes over a descriptor of -1, as the signalfd is when none could be had.
      polled_.assign({{signal_fd_, POLLIN, 0}});
      for (const int fd : also) polled_.push_back({fd, POLLIN, 0});
      if (::poll(polled_.data(), polled_.size(), 0) > 0) {
        if ((polled_[0].revents & POLLIN) != 0) signalled_ = true;
        return true;
      }
      sleep_us = sleep_us < 0 ? kSignalSliceUs : std::min(sleep_us, kSignalSliceUs);
      if (SDL_WaitEventTimeout(nullptr, static_cast<int>((sleep_us + 999) / 1000)) == 1)
        return true;
    }
  }
}

}  // namespace quorvex::sdl
