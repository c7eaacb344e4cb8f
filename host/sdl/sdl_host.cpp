// The real host: this thread owns the window, reads its events and draws the machine's screen;
// the game runs on a thread of its own and meets this one only in the video memory (relaxed
// atomics, a version counter, the wake at the next change), the keyboard queue (a mutex) and
// the waits of the game's thread (one condition that key presses and the close change).
// Neither thread polls: the display sleeps until an event, the game until the next clock
// tick, a key or the close.

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/icon.h"
#include "host/sdl/display.h"
#include "host/sdl/key_translation.h"
#include "host/sdl/melt_pacer.h"
#include "host/sdl/presenter_choice.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_run.h"
#include "host/sdl/surface_presenter.h"
#include "host/sdl/terminal_screen.h"
#include "host/sdl/wall_clock.h"
#include "host/sdl/x11_connection.h"
#include "host/sdl/x11_errors.h"
#include "platform/fatal_error.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace quorvex::sdl {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the display loop passes when a test's hook wants to be called.
constexpr std::int64_t kHookPassMilliseconds = 2;

// The changes of one frame of play, both worms' lines, come microseconds apart: a draw waits
// this long after the first change it sees, so that they land in one picture and a round
// costs one frame a clock tick, not two.
constexpr auto kSettle = 1ms;

class RealHost final : public Host {
 public:
  explicit RealHost(const SdlOptions& options) : pacer_(options.melt_steps_per_second) {}

  void attach(VideoMemory& /*video*/, KeyboardQueue& keyboard) override { keyboard_ = &keyboard; }

  std::int32_t time_of_day_hundredths() override { return clock_.hundredths(); }

  // To the next tick, when the clock reading the busy loop waits for moves on, or to the first
  // key since the previous idle, which the loop may be reading: nothing else can end a pass.
  void idle() override {
    const auto until_tick = std::chrono::microseconds(clock_.microseconds_to_next_tick());
    idle_presses_ = wait_until(SteadyClock::now() + until_tick, idle_presses_);
  }

  void wait_for_press(std::uint64_t seen) override { wait_until(std::nullopt, seen); }

  void after_melt_step() override {
    const SteadyClock::time_point due = pacer_.step(SteadyClock::now());
    wait_until(due, std::nullopt);
  }

  std::optional<int> end_status() const override {
    if (closing_.load(std::memory_order_acquire)) return 0;
    return std::nullopt;
  }

  // The PC's bell is left silent: the game's own texts never ring it, only a level title
  // could, and a window that beeps through the audio device for that is not worth SDL audio.
  void bell() override {}

  bool interactive() const override { return true; }

  void report(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  // Display thread: a key went into the queue (or a modifier was noted).
  void key_arrived() {
    { std::lock_guard lock(wait_mutex_); }
    woken_.notify_all();
  }

  // Display thread: the window closed. Whatever the game waits in returns at once, and the
  // Machine then ends the program with status 0.
  void close() {
    {
      std::lock_guard lock(wait_mutex_);
      closing_.store(true, std::memory_order_release);
    }
    woken_.notify_all();
  }

 private:
  // Every wait of the game's thread: until the deadline (none: no limit), a key press after
  // `seen` (none: keys do not count), or the close, whichever comes first. Returns the press
  // count it saw last. The flags it waits on change only under wait_mutex_, so no wake-up is
  // lost between the test and the sleep.
  std::uint64_t wait_until(std::optional<SteadyClock::time_point> deadline,
                           std::optional<std::uint64_t> seen) {
    std::uint64_t presses = 0;
    const auto done = [&] {
      presses = keyboard_->press_count();
      return closing_.load(std::memory_order_relaxed) || (seen && presses != *seen);
    };
    std::unique_lock lock(wait_mutex_);
    if (deadline)
      woken_.wait_until(lock, *deadline, done);
    else
      woken_.wait(lock, done);
    return presses;
  }

  std::mutex wait_mutex_;
  std::condition_variable woken_;
  std::atomic<bool> closing_{false};
  KeyboardQueue* keyboard_ = nullptr;
  std::uint64_t idle_presses_ = 0;  // the game's thread only, as the two below
  WallClock clock_;
  MeltPacer pacer_;
};

// The game's thread, joined however the display loop ends: a throw between its start and the
// join would otherwise reach std::terminate while the game still runs on this stack's objects.
class GameThread {
 public:
  GameThread(RealHost& host, std::function<void()> body) : host_(host), thread_(std::move(body)) {}
  GameThread(const GameThread&) = delete;
  GameThread& operator=(const GameThread&) = delete;
  ~GameThread() { join(); }
  // Ends the game as a closed window does, unless it ended by itself, and waits for it.
  void join() {
    if (!thread_.joinable()) return;
    host_.close();
    thread_.join();
  }

 private:
  RealHost& host_;
  std::thread thread_;
};

void name_this_thread(const char* name) {
#if defined(__APPLE__)
  pthread_setname_np(name);
#else
  pthread_setname_np(pthread_self(), name);
#endif
}

// A pipe that any thread writes a byte into to wake the display thread, which on X11 sleeps
// in poll() on it and on the X connection. For the game's thread, whose first change after
// every draw wakes the display (in a round, once a clock tick), a byte in a pipe costs a
// small part of an SDL event, which on X11 travels through the X server and back.
class WakePipe {
 public:
  WakePipe() {
    if (::pipe(fds_) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    for (const int fd : fds_) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  ~WakePipe() {
    for (const int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int read_end() const { return fds_[0]; }
  // Any thread. A full pipe has a wake pending already.
  void wake() const {
    const char byte = 1;
    if (fds_[1] >= 0) (void)!::write(fds_[1], &byte, 1);
  }
  void drain() const {
    char bytes[64];
    while (fds_[0] >= 0 && ::read(fds_[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

// How the display thread sleeps and what wakes it. On X11, in poll() on the X connection and
// the wake pipe; elsewhere (Wayland, the dummy driver of the tests) in SDL_WaitEvent, which an
// SDL event of our own wakes.
class DisplaySleep {
 public:
  DisplaySleep(SDL_Window* window, const WakePipe& pipe, Uint32 wake_event)
      : pipe_(pipe),
        x11_fd_(pipe.read_end() >= 0 ? x11_connection_fd(window) : -1),
        wake_event_(wake_event) {}

  // Any thread: the next event wait returns soon.
  void wake() const {
    if (x11_fd_ >= 0) {
      pipe_.wake();
    } else if (wake_event_ != static_cast<Uint32>(-1)) {
      SDL_Event e{};
      e.type = wake_event_;
      SDL_PushEvent(&e);
    }
  }
  // Any thread, after pushing an SDL event: on X11 the display sleeps outside SDL's wait.
  void after_push() const {
    if (x11_fd_ >= 0) pipe_.wake();
  }

  // Display thread: the next event, waiting at most timeout_ms (-1: without limit, 0: not at
  // all); false when none came.
  bool next_event(SDL_Event& e, std::int64_t timeout_ms) const {
    if (SDL_PollEvent(&e) != 0) return true;  // pumps X: nothing left unread in Xlib's queue
    if (timeout_ms == 0) return false;
    if (x11_fd_ < 0) {
      return (timeout_ms < 0 ? SDL_WaitEvent(&e)
                             : SDL_WaitEventTimeout(&e, static_cast<int>(timeout_ms))) != 0;
    }
    pollfd fds[2] = {{x11_fd_, POLLIN, 0}, {pipe_.read_end(), POLLIN, 0}};
    ::poll(fds, 2,
           timeout_ms < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout_ms, 1 << 30)));
    pipe_.drain();
    // Woken by the pipe alone: nothing came from X, only what other threads pushed, if that.
    if ((fds[0].revents & POLLIN) == 0) {
      return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    }
    return SDL_PollEvent(&e) != 0;
  }

 private:
  const WakePipe& pipe_;
  int x11_fd_;
  Uint32 wake_event_;
};

// SIGINT and SIGTERM end the program as a closed window does. SDL's own handlers only note
// the signal for its event loop to read when it next wakes, which a display thread asleep
// until the next event would not do for a long while. So the two signals are blocked in every
// thread of the run (those SDL's drivers start included) and one thread of our own waits for
// them and wakes the display with SDL_QUIT.
class SignalWatcher {
 public:
  explicit SignalWatcher(const WakePipe& pipe) : pipe_(pipe) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this] {
      name_this_thread("quorvex-signals");
      for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0 || stopping_.load()) return;
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        pipe_.wake();
      }
    });
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher() {
    stopping_.store(true);
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  const WakePipe& pipe_;
  sigset_t signals_{};
  sigset_t previous_{};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::int64_t milliseconds_since(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Everything SDL made, released in the reverse order when run ends, however it ends.
struct SdlSession {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { close(); }
  void close() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    if (!quit) SDL_Quit();
    quit = true;
  }
  bool quit = false;
};

void toggle_fullscreen(SDL_Window* window) {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    std::fprintf(stderr, "quorvex: cannot switch full screen: %s\n", SDL_GetError());
  }
}

void deliver_key(const SDL_KeyboardEvent& key, KeyboardQueue& keyboard, RealHost& host) {
  const KeyPress press = translate_key(key.keysym.scancode, key.keysym.mod);
  switch (press.kind) {
    case KeyPress::Kind::entry:
      keyboard.push(press.entry);
      break;
    case KeyPress::Kind::press_only:
      keyboard.note_press();
      break;
    case KeyPress::Kind::ignored:
      return;
  }
  host.key_arrived();
}

// SDL's video drivers that show nothing to anybody.
bool is_headless_driver(const char* name) {
  if (name == nullptr) return true;
  for (const char* headless : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(name, headless) == 0) return true;
  }
  return false;
}

// What each display driver said when it would not start, and which of the variables that
// name a display are missing. Leaves SDL's video shut down.
std::string why_no_display() {
  SDL_VideoQuit();
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (is_headless_driver(name)) continue;
    if (SDL_VideoInit(name) == 0) {
      SDL_VideoQuit();  // one opened after all, too late for this run
      continue;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += SDL_GetError();
  }
  if (reasons.empty()) reasons = "SDL has no driver for a display";
  std::string unset;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') continue;
    unset += unset.empty() ? variable : std::string(" and ") + variable;
  }
  if (!unset.empty())
    reasons +=
        " (" + unset + (unset.find(" and ") != std::string::npos ? " are" : " is") + " not set)";
  return reasons;
}

// The shortest time between two presented frames. With vsync the present itself waits for the
// display; the cap then only guards against a vsync that is claimed but not done, and stays a
// little under the refresh period so that it never makes a frame miss its refresh.
std::chrono::microseconds frame_interval(SDL_Window* window, bool vsync) {
  SDL_DisplayMode mode{};
  int hz = 60;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  const auto period = std::chrono::microseconds(1'000'000 / hz);
  return vsync ? period * 3 / 4 : period;
}

}  // namespace

int run(const SdlOptions& options, const std::function<void(Machine&)>& program) {
  RunStats stats;
  RunHooks hooks;
  // For bench/host_cost.sh, which reads how many frames each part of a run drew: the count
  // so far, rewritten in place after every frame.
  int frame_file = -1;
  if (const char* path = std::getenv("QUORVEX_FRAME_FILE"); path != nullptr && *path != '\0') {
    frame_file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (frame_file < 0) std::fprintf(stderr, "quorvex: cannot write %s\n", path);
  }
  if (frame_file >= 0) {
    hooks.after_frame = [frame_file](std::uint64_t frames) {
      char line[24];
      const int n =
          std::snprintf(line, sizeof line, "%20llu\n", static_cast<unsigned long long>(frames));
      if (n > 0) (void)::pwrite(frame_file, line, static_cast<std::size_t>(n), 0);
    };
  }
  const int status = run_with(options, program, hooks, &stats);
  if (frame_file >= 0) ::close(frame_file);
  const char* want_stats = std::getenv("QUORVEX_STATS");
  if (want_stats != nullptr && std::strcmp(want_stats, "1") == 0) {
    std::fprintf(stderr, "quorvex: %llu frames drawn in %.2f s\n",
                 static_cast<unsigned long long>(stats.frames_drawn), stats.seconds);
  }
  return status;
}

int run_with(const SdlOptions& options, const std::function<void(Machine&)>& program,
             const RunHooks& hooks, RunStats* stats) {
  // A driver named by the user is theirs to choose, the headless ones included; left to
  // itself, SDL falls back to them where no display opens, and the game would run unseen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const WakePipe wake_pipe;
  const SignalWatcher signal_watcher(wake_pipe);
  const char* asked_driver = std::getenv("SDL_VIDEODRIVER");
  const bool driver_asked = asked_driver != nullptr && *asked_driver != '\0';
  let_late_wakeups_pass();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr,
                 driver_asked ? "quorvex: cannot start SDL: %s\n" : "quorvex: no display: %s\n",
                 SDL_GetError());
    return 2;
  }
  SdlSession sdl;
  if (!driver_asked && is_headless_driver(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "quorvex: no display: %s\n", why_no_display().c_str());
    return 2;
  }

  PixelSize size{1280, 960};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) size = default_window_size(usable.w, usable.h);
  // Hidden until it can answer: a close clicked while the presenter is still being chosen (a
  // software GL driver takes a while to start) would wait for all of that.
  Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  sdl.window = SDL_CreateWindow("Quorvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                size.width, size.height, window_flags);
  if (sdl.window == nullptr) {
    std::fprintf(stderr, "quorvex: cannot open the window: %s\n", SDL_GetError());
    return 2;
  }
  SDL_SetWindowMinimumSize(sdl.window, 320, 240);
  {
    // The icon the desktop entry shows too, painted by the same code.
    std::vector<std::uint8_t> icon = icon_rgba(64);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4,
                                                                  SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(sdl.window, surface);
      SDL_FreeSurface(surface);
    }
  }
  // Which presenter draws: the renderer where a GPU draws, the window surface where SDL's
  // renderer would draw in software anyway.
  const PresenterChoice choice = choose_presenter(options.renderer);
  if (options.verbose) {
    std::fprintf(stderr, "quorvex: drawing with the %s presenter: %s\n",
                 choice.surface ? "surface" : "gpu", choice.why.c_str());
  }
  std::unique_ptr<Presenter> presenter;
  bool vsync = false;
  if (choice.surface) {
    // Without this SDL backs the window's surface with a texture of its own OpenGL renderer on
    // X11, and the driver's threads draw it again in software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    presenter = std::make_unique<SurfacePresenter>(sdl.window);
  } else {
    sdl.renderer =
        SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (sdl.renderer == nullptr) {
      sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (sdl.renderer == nullptr) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (sdl.renderer == nullptr) {
      std::fprintf(stderr, "quorvex: cannot draw in the window: %s\n", SDL_GetError());
      return 2;
    }
    SDL_RendererInfo info{};
    vsync = SDL_GetRendererInfo(sdl.renderer, &info) == 0 &&
            (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    presenter = std::make_unique<ScreenPainter>(sdl.renderer);
  }
  SDL_ShowWindow(sdl.window);
  const auto min_frame_interval = frame_interval(sdl.window, vsync);
  // Keys are read as positions, never as text: no input method may take them.
  SDL_StopTextInput();
  const Uint32 finished_event = SDL_RegisterEvents(1);
  const Uint32 changed_event = SDL_RegisterEvents(1);

  RealHost host(options);
  Machine machine(host);
  machine.set_directory(options.data_directory);
  // The game's first change after the display went to sleep wakes it, once.
  DisplaySleep display_sleep(sdl.window, wake_pipe, changed_event);
  machine.video().set_wake([](void* sleeper) { static_cast<DisplaySleep*>(sleeper)->wake(); },
                           &display_sleep);

  std::atomic<bool> finished{false};
  int status = 1;
  std::optional<GameThread> game;
  try {
    game.emplace(host, [&] {
      name_this_thread("quorvex-game");
      try {
        status = run_program(machine, program);
      } catch (const std::exception& e) {
        // Not one of the program's own ends (those run_program turns into a status): a fault
        // of the program itself, reported rather than left to std::terminate.
        std::fprintf(stderr, "quorvex: %s\n", e.what());
        status = 1;
      } catch (...) {
        std::fprintf(stderr, "quorvex: the game stopped on an unknown exception\n");
        status = 1;
      }
      finished.store(true, std::memory_order_release);
      if (finished_event != static_cast<Uint32>(-1)) {
        SDL_Event e{};
        e.type = finished_event;
        SDL_PushEvent(&e);
      }
      display_sleep.after_push();
    });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "quorvex: cannot start the game: %s\n", e.what());
    return 2;
  }

  const SteadyClock::time_point started = SteadyClock::now();
  SteadyClock::time_point next_frame = started;
  std::uint64_t frames = 0;
  std::optional<SteadyClock::time_point> change_seen;  // since the last draw
  bool close_requested = false;
  bool paint_failed = false;
  auto handle = [&](const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        close_requested = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            close_requested = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            presenter->invalidate();
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        presenter->invalidate();
        break;
      case SDL_RENDER_DEVICE_RESET:
        presenter->reset_textures();
        break;
      case SDL_KEYDOWN:
        if (is_fullscreen_toggle(e.key.keysym.scancode, e.key.keysym.mod)) {
          if (e.key.repeat == 0) toggle_fullscreen(sdl.window);
        } else {
          deliver_key(e.key, machine.keyboard(), host);
        }
        break;
      default:
        break;
    }
  };

  // Woken only by what can be seen: the game's first change after a draw, a blink phase
  // turning on the text screen, window events; a change that comes within a frame's time of
  // the previous draw waits for the frame, and every change waits kSettle for its fellows. (A
  // test's hook asks for a pass every few ms.)
  while (!close_requested && !finished.load(std::memory_order_acquire)) {
    if (hooks.each_pass) hooks.each_pass();
    std::int64_t timeout_ms = -1;  // none: until an event
    const SteadyClock::time_point now = SteadyClock::now();
    const std::int64_t now_ms = milliseconds_since(started);
    if (presenter->needs_paint(machine.video(), now_ms)) {
      if (!change_seen) change_seen = now;
      const SteadyClock::time_point due = std::max(next_frame, *change_seen + kSettle);
      if (now >= due) {
        next_frame = now + min_frame_interval;
        change_seen.reset();
        if (presenter->present(machine.video(), now_ms)) {
          ++frames;
          if (hooks.after_frame) hooks.after_frame(frames);
        } else if (!paint_failed) {
          paint_failed = true;
          std::fprintf(stderr, "quorvex: cannot draw the screen: %s\n", SDL_GetError());
        }
        timeout_ms = 0;
      } else {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        timeout_ms = std::max<std::int64_t>(1, wait.count());
      }
    } else {
      machine.video().wake_at_next_change();
      // A change made before the request woke nobody: look again before sleeping.
      if (presenter->needs_paint(machine.video(), now_ms)) continue;
      timeout_ms = presenter->ms_to_next_blink(now_ms);
    }
    if (hooks.each_pass && (timeout_ms < 0 || timeout_ms > kHookPassMilliseconds)) {
      timeout_ms = kHookPassMilliseconds;
    }
    SDL_Event e;
    if (display_sleep.next_event(e, timeout_ms)) {
      handle(e);
      while (SDL_PollEvent(&e) != 0) handle(e);
    }
  }
  game->join();
  if (stats != nullptr) {
    stats->frames_drawn = frames;
    stats->seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
  }

  presenter.reset();
  sdl.close();

  if (machine.video().shared_mode() == DisplayMode::text && isatty(STDOUT_FILENO) == 1) {
    const std::string screen = ansi_text_screen(machine.video());
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace quorvex::sdl
