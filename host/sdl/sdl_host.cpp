// The real host: this thread owns the window, reads its events and draws the machine's screen;
// the game runs on a thread of its own and meets this one only in the video memory (relaxed
// atomics, a version counter), the keyboard queue (a mutex) and the closing flag.

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "art/icon.h"
#include "host/sdl/display.h"
#include "host/sdl/key_translation.h"
#include "host/sdl/melt_pacer.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_run.h"
#include "host/sdl/terminal_screen.h"
#include "host/sdl/wall_clock.h"
#include "platform/fatal_error.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace quorvex::sdl {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest idle() sleeps: a round's frame wait (about 55 ms) then costs some 28 wake-ups,
// which keeps the game's thread under 1% of a core even where a wake-up is dear (some 15 us
// of CPU on a virtual machine; 1 ms sleeps cost 1.2 to 1.5% there). A key press ends the sleep
// at once, so the clock tick is seen within 2 ms and a key without delay.
constexpr auto kIdleSleep = 2ms;
// How long a wait for a key blocks before it looks at the closing flag again; the closing
// wakes it at once, this only covers a close that came just before the wait began.
constexpr auto kKeyWaitSlice = 50ms;
// The longest sleep of the melt's pacing between two looks at the closing flag.
constexpr auto kMeltSleepSlice = 10ms;
// How often the display thread looks at the version counter when no event comes: well within
// a display refresh, so that a change is drawn at the next one.
constexpr int kPollMilliseconds = 4;

class RealHost final : public Host {
 public:
  explicit RealHost(const SdlOptions& options) : pacer_(options.melt_steps_per_second) {}

  void attach(VideoMemory& /*video*/, KeyboardQueue& keyboard) override { keyboard_ = &keyboard; }

  std::int32_t time_of_day_hundredths() override {
    end_if_closing();
    return clock_.hundredths();
  }

  void idle() override {
    end_if_closing();
    keyboard_->wait_for_press(keyboard_->press_count(), SteadyClock::now() + kIdleSleep);
  }

  void wait_for_press(std::uint64_t seen) override {
    for (;;) {
      end_if_closing();
      if (keyboard_->wait_for_press(seen, SteadyClock::now() + kKeyWaitSlice)) return;
    }
  }

  void after_melt_step() override {
    end_if_closing();
    const SteadyClock::time_point due = pacer_.step(SteadyClock::now());
    for (auto now = SteadyClock::now(); now < due; now = SteadyClock::now()) {
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(due - now, kMeltSleepSlice));
      end_if_closing();
    }
  }

  // The PC's bell is left silent: the game's own texts never ring it, only a level title
  // could, and a window that beeps through the audio device for that is not worth SDL audio.
  void bell() override {}

  bool interactive() const override { return true; }

  void report(const char* text) override {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
  }

  // Display thread: the window closed. The game's next clock read, idle or key wait ends the
  // program with status 0, wherever it is.
  void close() {
    closing_.store(true, std::memory_order_release);
    if (keyboard_ != nullptr) keyboard_->wake_all();
  }

 private:
  void end_if_closing() const {
    if (closing_.load(std::memory_order_acquire)) end_program(0);
  }

  std::atomic<bool> closing_{false};
  KeyboardQueue* keyboard_ = nullptr;
  WallClock clock_;  // the game's thread only
  MeltPacer pacer_;  // the game's thread only
};

void name_this_thread(const char* name) {
#if defined(__APPLE__)
  pthread_setname_np(name);
#else
  pthread_setname_np(pthread_self(), name);
#endif
}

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

void deliver_key(const SDL_KeyboardEvent& key, KeyboardQueue& keyboard) {
  const KeyPress press = translate_key(key.keysym.scancode, key.keysym.mod);
  switch (press.kind) {
    case KeyPress::Kind::entry:
      keyboard.push(press.entry);
      break;
    case KeyPress::Kind::press_only:
      keyboard.note_press();
      break;
    case KeyPress::Kind::ignored:
      break;
  }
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
  const int status = run_with(options, program, RunHooks{}, &stats);
  const char* want_stats = std::getenv("QUORVEX_STATS");
  if (want_stats != nullptr && std::strcmp(want_stats, "1") == 0) {
    std::fprintf(stderr, "quorvex: %llu frames drawn in %.2f s\n",
                 static_cast<unsigned long long>(stats.frames_drawn), stats.seconds);
  }
  return status;
}

int run_with(const SdlOptions& options, const std::function<void(Machine&)>& program,
             const RunHooks& hooks, RunStats* stats) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "quorvex: cannot start SDL: %s\n", SDL_GetError());
    return 2;
  }
  SdlSession sdl;

  PixelSize size{1280, 960};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) size = default_window_size(usable.w, usable.h);
  Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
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
    std::vector<std::uint8_t> icon = art::icon_rgba(64);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4,
                                                                  SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(sdl.window, surface);
      SDL_FreeSurface(surface);
    }
  }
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
  const bool vsync = SDL_GetRendererInfo(sdl.renderer, &info) == 0 &&
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  const auto min_frame_interval = frame_interval(sdl.window, vsync);
  // Keys are read as positions, never as text: no input method may take them.
  SDL_StopTextInput();
  const Uint32 finished_event = SDL_RegisterEvents(1);

  RealHost host(options);
  Machine machine(host);
  machine.set_directory(options.data_directory);
  ScreenPainter painter(sdl.renderer);

  std::atomic<bool> finished{false};
  int status = 1;
  std::thread game;
  try {
    game = std::thread([&] {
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
    });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "quorvex: cannot start the game: %s\n", e.what());
    return 2;
  }

  const SteadyClock::time_point started = SteadyClock::now();
  SteadyClock::time_point next_frame = started;
  std::uint64_t frames = 0;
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
            painter.invalidate();
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        painter.invalidate();
        break;
      case SDL_RENDER_DEVICE_RESET:
        painter.reset_textures();
        break;
      case SDL_KEYDOWN:
        if (is_fullscreen_toggle(e.key.keysym.scancode, e.key.keysym.mod)) {
          if (e.key.repeat == 0) toggle_fullscreen(sdl.window);
        } else {
          deliver_key(e.key, machine.keyboard());
        }
        break;
      default:
        break;
    }
  };

  while (!close_requested && !finished.load(std::memory_order_acquire)) {
    if (hooks.each_pass) hooks.each_pass();
    int timeout_ms = kPollMilliseconds;
    const SteadyClock::time_point now = SteadyClock::now();
    if (painter.needs_paint(machine.video(), milliseconds_since(started))) {
      if (now >= next_frame) {
        next_frame = now + min_frame_interval;
        if (painter.paint(machine.video(), milliseconds_since(started))) {
          SDL_RenderPresent(sdl.renderer);
          ++frames;
        } else if (!paint_failed) {
          paint_failed = true;
          std::fprintf(stderr, "quorvex: cannot draw the screen: %s\n", SDL_GetError());
        }
        timeout_ms = 0;
      } else {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_frame - now);
        timeout_ms = static_cast<int>(std::max<std::int64_t>(1, wait.count()));
      }
    }
    SDL_Event e;
    const bool got =
        timeout_ms == 0 ? SDL_PollEvent(&e) != 0 : SDL_WaitEventTimeout(&e, timeout_ms) != 0;
    if (got) {
      handle(e);
      while (SDL_PollEvent(&e) != 0) handle(e);
    }
  }
  if (!finished.load(std::memory_order_acquire)) host.close();
  game.join();
  if (stats != nullptr) {
    stats->frames_drawn = frames;
    stats->seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
  }

  painter.reset_textures();
  sdl.close();

  if (machine.video().shared_mode() == DisplayMode::text && isatty(STDOUT_FILENO) == 1) {
    const std::string screen = ansi_text_screen(machine.video());
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace quorvex::sdl
