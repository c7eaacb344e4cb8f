// Whole runs of the real host: SDL's dummy video driver, the game on its own thread, events
// pushed from the display thread's loop as a person's would arrive.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_run.h"
#include "pictures/melt.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "platform/waits.h"
#include "tests/sdl/case_names.h"

namespace quorvex::sdl {
namespace {

using namespace std::chrono_literals;

struct KeyEvent {
  SDL_Scancode code;
  std::uint16_t mod = KMOD_NONE;
  bool repeat = false;
};

void push_key(const KeyEvent& k) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = k.repeat ? 1 : 0;
  e.key.keysym.scancode = k.code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(k.code);
  e.key.keysym.mod = k.mod;
  SDL_PushEvent(&e);
}

void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

class RealHostRun : public testing::Test {
 protected:
  void SetUp() override {
    // Headless unless a test runner chose otherwise; the software renderer keeps it light.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
  }
  // A program that returns on the text screen leaves it in the window until a key or the
  // close, as the game's closing screen stays: the window is closed for it once it returned.
  int run(const std::function<void(Machine&)>& program, std::function<void()> each_pass = {},
          const SdlOptions& options = {}) {
    RunHooks hooks;
    hooks.each_pass = std::move(each_pass);
    return run_with(
        options,
        [&](Machine& m) {
          program(m);
          push_quit();
        },
        hooks, &stats);
  }
  RunStats stats;
};

TEST_F(RealHostRun, TheGameDrawsAndTakesKeysWhileTheDisplayShowsItUntilTheWindowCloses) {
  std::atomic<int> stage{0};
  std::vector<KeyString> keys;
  const int status = run(
      [&](Machine& m) {
        m.screen().set_graphics_mode();
        for (int i = 0; i < 100; ++i) m.screen().draw_line(i, 0, 319 - i, 199, i);
        m.text().locate(12, 10);
        m.text().print_line("GAME THREAD");
        stage = 1;
        for (int x = 0; keys.size() < 2; x = (x + 1) % 320) {
          const KeyString key = m.keyboard().read_key();
          if (!key.empty()) keys.push_back(key);
          m.screen().draw_line(x, 100, x, 110, 40);  // the display reads while the game writes
          std::array<std::uint8_t, 6002> storage{};  // and while blocks move, as in a melt
          PixelBlock block(storage);
          m.screen().get_block(x % 270, 50, x % 270 + 48, 98, block);
          m.screen().put_block(x % 270, 51, block);
          (void)m.clock().clock_seconds();
          m.clock().idle();
        }
        m.screen().set_text_mode();
        m.text().set_text_colour(30, 1);  // blinking yellow on blue
        m.text().print_line("the text screen");
        stage = 2;
        for (;;) {
          (void)m.clock().clock_seconds();
          m.clock().idle();
        }
      },
      [&, pushed = false, closed = false,
       text_since = std::chrono::steady_clock::time_point{}]() mutable {
        if (stage == 1 && !pushed) {
          push_key({SDL_SCANCODE_A});
          push_key({SDL_SCANCODE_RIGHT});
          pushed = true;
        }
        if (stage == 2 && !closed) {
          const auto now = std::chrono::steady_clock::now();
          if (text_since == std::chrono::steady_clock::time_point{}) text_since = now;
          // Long enough for the blinking line to be drawn in both phases.
          if (now - text_since > 600ms) {
            push_quit();
            closed = true;
          }
        }
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(keys, (std::vector<KeyString>{"a", extended_key(77)}));
  EXPECT_GE(stats.frames_drawn, 3u);
}

TEST_F(RealHostRun, EitherPresenterDrawsTheWindowWhenAskedForByName) {
  for (const RendererChoice choice : {RendererChoice::gpu, RendererChoice::surface}) {
    SdlOptions options;
    options.renderer = choice;
    std::atomic<bool> drawn{false};
    const int status = run(
        [&](Machine& m) {
          m.screen().set_graphics_mode();
          wait_seconds(m, 0.1f);  // the first frame, then a change that needs another
          m.screen().fill_box(0, 0, 319, 199, 4);
          drawn = true;
          wait_seconds(m, 3600);
        },
        [&, since = std::chrono::steady_clock::time_point{}]() mutable {
          if (!drawn) return;
          const auto now = std::chrono::steady_clock::now();
          if (since == std::chrono::steady_clock::time_point{}) since = now;
          if (now - since > 200ms) push_quit();
        },
        options);
    EXPECT_EQ(status, 0);
    EXPECT_GE(stats.frames_drawn, 2u) << (choice == RendererChoice::gpu ? "gpu" : "surface");
  }
}

// A round changes the screen twice a clock tick, once for each worm; the second change can
// come a while after the first when the game's thread is slow to run again. Both belong to one
// frame of play and land in one picture: at most one frame is drawn a tick.
TEST_F(RealHostRun, TheTwoWormsOfOneTickAreDrawnInOneFrame) {
  constexpr int kTicks = 20;
  std::atomic<bool> done{false};
  const int status = run(
      [&](Machine& m) {
        m.screen().set_graphics_mode();
        wait_seconds(m, 0.01f);  // from the start of a tick
        for (int tick = 0; tick < kTicks; ++tick) {
          m.screen().draw_line(10 + tick, 50, 11 + tick, 50, 250);
          const auto late = std::chrono::steady_clock::now() + 300us;
          while (std::chrono::steady_clock::now() < late) {
          }
          m.screen().draw_line(300 - tick, 150, 299 - tick, 150, 251);
          wait_seconds(m, 0.01f);
        }
        done = true;
        wait_seconds(m, 3600);
      },
      [&, sent = false]() mutable {
        if (done && !sent) push_quit(), sent = true;
      });
  EXPECT_EQ(status, 0);
  // Two more for the screen before the first tick and the window's first showing, and room
  // for a few ticks whose game thread a loaded machine kept waiting past the settling time;
  // drawn apart, the two changes would take two frames nearly every tick.
  EXPECT_LE(stats.frames_drawn, kTicks + kTicks / 4 + 2u);
  EXPECT_GE(stats.frames_drawn, kTicks / 2u);
}

TEST_F(RealHostRun, ClosingTheWindowDuringABusyWaitEndsWithStatusZero) {
  std::atomic<bool> waiting{false}, returned{false};
  const int status = run(
      [&](Machine& m) {
        m.screen().set_graphics_mode();
        waiting = true;
        wait_seconds(m, 3600);
        returned = true;
      },
      [&, sent = false]() mutable {
        if (waiting && !sent) push_quit(), sent = true;
      });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(returned);
}

TEST_F(RealHostRun, ClosingTheWindowDuringAKeyWaitEndsWithStatusZero) {
  std::atomic<bool> waiting{false}, returned{false};
  const int status = run(
      [&](Machine& m) {
        waiting = true;
        m.keyboard().wait_for_key();
        returned = true;
      },
      [&, sent = false]() mutable {
        if (waiting && !sent) push_quit(), sent = true;
      });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(returned);
}

TEST_F(RealHostRun, AFatalErrorIsReportedOnStderrAndEndsWithStatusOneAfterAKey) {
  testing::internal::CaptureStderr();
  // The report empties the queue and then waits for a new press: keep pressing until it ends.
  const int status = run([](Machine&) { fatal_error("Overflow"); },
                         [last = std::chrono::steady_clock::time_point{}]() mutable {
                           const auto now = std::chrono::steady_clock::now();
                           if (now - last > 50ms) push_key({SDL_SCANCODE_SPACE}), last = now;
                         });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Overflow in module QUORVEX  at address"), std::string::npos) << err;
}

// stderr on a pipe that nobody reads and that is full: the report's copy there must not
// hold up the game, its wait for a key or its end.
TEST_F(RealHostRun, AFullPipeOnStderrHoldsUpNeitherTheReportNorTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (::write(fds[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);  // blocking again, as a pipe given to a program is
  const int saved = ::dup(2);
  ::dup2(fds[1], 2);
  bool reported = false;
  const auto started = std::chrono::steady_clock::now();
  const int status = run([&](Machine&) { reported = true, fatal_error("Overflow"); },
                         [&, sent = false]() mutable {
                           if (!reported || sent) return;
                           if (std::chrono::steady_clock::now() - started > 300ms)
                             push_quit(), sent = true;
                         });
  const auto took = std::chrono::steady_clock::now() - started;
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(status, 1);
  EXPECT_LT(took, 3s);
}

TEST_F(RealHostRun, AProgramThatEndsByItselfClosesTheWindowWithItsStatus) {
  EXPECT_EQ(run([](Machine& m) { m.screen().set_graphics_mode(); }), 0);
  EXPECT_EQ(run([](Machine&) { end_program(4); }), 4);
}

using SteadyClock = std::chrono::steady_clock;

struct CloseCase {
  const char* what;
  std::function<void(Machine&)> program;  // waits for ever once it has started
  std::chrono::milliseconds close_after;  // counted from the program's start
  int status;
};

class ClosingTheWindow : public RealHostRun, public testing::WithParamInterface<CloseCase> {};

// The closing is part of what every wait waits for: it enters the game at the next tick
// start, whatever the game waits in, so the program ends within a tick (55 ms) and not at the
// end of some longer sleep (a melt step paced at one a second, the report's half second).
TEST_P(ClosingTheWindow, EndsTheProgramWithinMillisecondsWhateverItWaitsIn) {
  const CloseCase& c = GetParam();
  std::atomic<bool> started{false}, returned{false};
  SteadyClock::time_point closed_at{};
  SdlOptions options;
  options.melt_steps_per_second = 1;  // a melt step every second
  const int status = run(
      [&](Machine& m) {
        m.screen().set_graphics_mode();
        started = true;
        c.program(m);
        returned = true;
      },
      [&, since = SteadyClock::time_point{}]() mutable {
        if (!started || closed_at != SteadyClock::time_point{}) return;
        const auto now = SteadyClock::now();
        if (since == SteadyClock::time_point{}) since = now;
        if (now - since >= c.close_after) push_quit(), closed_at = now;
      },
      options);
  const auto took = SteadyClock::now() - closed_at;
  EXPECT_EQ(status, c.status);
  EXPECT_FALSE(returned);
  EXPECT_LT(took, 55ms + 25ms) << std::chrono::duration<double, std::milli>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ClosingTheWindow,
    testing::Values(CloseCase{"a busy wait", [](Machine& m) { wait_seconds(m, 3600); }, 100ms, 0},
                    CloseCase{"a wait for a key", [](Machine& m) { m.keyboard().wait_for_key(); },
                              100ms, 0},
                    CloseCase{"the pause between two melt steps",
                              [](Machine& m) { melt(m, 100, 0); }, 100ms, 0},
                    // The report pauses for half a second before it waits for its key.
                    CloseCase{"the fatal report waiting for its key",
                              [](Machine&) { fatal_error("Overflow"); }, 800ms, 1}),
    CaseName());

// SIGTERM, SIGINT and SIGHUP are a closed window, seen although the host sleeps until the
// next event (no hook here: a hook makes the host wake every few ms), within a tick.
TEST_F(RealHostRun, ASigtermEndsTheProgramWithinATickAsAClosedWindowDoes) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SteadyClock::time_point sent_at{};
    bool returned = false;
    const int status = run([&](Machine& m) {
      wait_seconds(m, 0.2f);  // the display asleep by now
      sent_at = SteadyClock::now();
      ::kill(::getpid(), signal);
      m.keyboard().wait_for_key();
      returned = true;
    });
    EXPECT_EQ(status, 0) << signal;
    EXPECT_FALSE(returned) << signal;
    EXPECT_LT(SteadyClock::now() - sent_at, 55ms + 25ms) << signal;
  }
}

// A fault of the host in one of its pauses unwinds through the game like its own end: the
// game's objects go in order, the window closes, and the run says what happened.
TEST_F(RealHostRun, AHostFaultInAPauseUnwindsThroughTheGameAndEndsWithStatusOne) {
  bool started = false, unwound = false;
  testing::internal::CaptureStderr();
  const int status = run(
      [&](Machine& m) {
        started = true;
        struct Guard {
          bool& unwound;
          ~Guard() { unwound = true; }
        } guard{unwound};
        wait_seconds(m, 3600);
      },
      [&] {
        if (started) throw std::runtime_error("display fault");
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(unwound);
  EXPECT_NE(err.find("quorvex: display fault"), std::string::npos) << err;
}

// The closing text screen stays until a key, not only until the close; a key that reaches it
// is no key of the game's.
TEST_F(RealHostRun, AProgramThatEndsOnTheTextScreenKeepsItInTheWindowUntilAKey) {
  bool returned = false;
  SteadyClock::time_point key_at{};
  RunHooks hooks;
  hooks.each_pass = [&, since = SteadyClock::time_point{}]() mutable {
    if (!returned || key_at != SteadyClock::time_point{}) return;
    const auto now = SteadyClock::now();
    if (since == SteadyClock::time_point{}) since = now;
    if (now - since >= 300ms) push_key({SDL_SCANCODE_SPACE}), key_at = now;
  };
  const int status = run_with(
      SdlOptions{},
      [&](Machine& m) {
        m.text().print_line("Farewell");
        returned = true;
      },
      hooks, &stats);
  EXPECT_EQ(status, 0);
  EXPECT_NE(key_at, SteadyClock::time_point{});
  EXPECT_LT(SteadyClock::now() - key_at, 100ms);
}

TEST_F(RealHostRun, AMessageTheProgramEndsWithStaysOnTheWindowUntilAKey) {
  testing::internal::CaptureStderr();
  std::atomic<bool> ended{false};
  SteadyClock::time_point key_at{};
  const int status = run(
      [&](Machine& m) {
        ended = true;
        m.report().end_with_message("Not a GIF file");
      },
      [&, since = SteadyClock::time_point{}]() mutable {
        if (!ended || key_at != SteadyClock::time_point{}) return;
        const auto now = SteadyClock::now();
        if (since == SteadyClock::time_point{}) since = now;
        // Still showing this long after the program gave up: the window waits for a key.
        if (now - since >= 300ms) push_key({SDL_SCANCODE_SPACE}), key_at = now;
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(key_at, SteadyClock::time_point{});
  EXPECT_EQ(err, "Not a GIF file\n");
}

TEST_F(RealHostRun, ClosingTheWindowWhileAMessageIsHeldKeepsStatusOne) {
  testing::internal::CaptureStderr();
  std::atomic<bool> ended{false};
  const int status = run(
      [&](Machine& m) {
        ended = true;
        m.report().end_with_message("Not a GIF file");
      },
      [&, sent = false]() mutable {
        if (ended && !sent) push_quit(), sent = true;
      });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
}

struct KeyCase {
  const char* what;
  std::vector<KeyEvent> events;
  std::vector<KeyString> queued;
  std::uint64_t presses;
};

class KeyEvents : public RealHostRun, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEvents, ReachTheQueueAsTheGameWouldReadThem) {
  const KeyCase& c = GetParam();
  std::vector<KeyString> queued;
  std::uint64_t presses = 0;
  const int status = run(
      [&](Machine& m) {
        while (m.keyboard().press_count() < c.presses) {
          (void)m.clock().clock_seconds();
          m.clock().idle();
        }
        wait_seconds(m, 0.2f);  // room for a stray press to show
        for (KeyString k = m.keyboard().read_key(); !k.empty(); k = m.keyboard().read_key())
          queued.push_back(k);
        presses = m.keyboard().press_count();
      },
      [&, pushed = false]() mutable {
        if (pushed) return;
        for (const KeyEvent& e : c.events) push_key(e);
        pushed = true;
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(queued, c.queued);
  EXPECT_EQ(presses, c.presses);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEvents,
    testing::Values(KeyCase{"Alt+Enter switches the screen and is no key; Shift alone is a press",
                            {{SDL_SCANCODE_RETURN, KMOD_LALT},
                             {SDL_SCANCODE_RETURN, KMOD_LALT},
                             {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT},
                             {SDL_SCANCODE_A, KMOD_LSHIFT}},
                            {"A"},
                            2},
                    KeyCase{"auto-repeat adds entries",
                            {{SDL_SCANCODE_D},
                             {SDL_SCANCODE_D, KMOD_NONE, true},
                             {SDL_SCANCODE_D, KMOD_NONE, true}},
                            {"d", "d", "d"},
                            3},
                    KeyCase{"the queue holds 15 and the presses beyond are lost",
                            std::vector<KeyEvent>(17, KeyEvent{SDL_SCANCODE_LEFT}),
                            std::vector<KeyString>(15, extended_key(75)), 17}),
    CaseName());

}  // namespace
}  // namespace quorvex::sdl

namespace quorvex::sdl {
namespace {

// Sets an environment variable (nullptr: removes it) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(NoDisplay, WithoutADisplayTheGameSaysSoAndEndsInsteadOfRunningUnseen) {
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr), x("DISPLAY", nullptr),
      wayland("WAYLAND_DISPLAY", nullptr);
  bool started = false;
  testing::internal::CaptureStderr();
  const int status = run_with(
      SdlOptions{}, [&](Machine&) { started = true; }, RunHooks{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_FALSE(started);
  EXPECT_NE(err.find("quorvex: no display: "), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY and WAYLAND_DISPLAY are not set"), std::string::npos) << err;
}

TEST(NoDisplay, AHeadlessDriverNamedByTheUserIsUsed) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy"), x("DISPLAY", nullptr);
  bool started = false;
  EXPECT_EQ(run_with(
                SdlOptions{}, [&](Machine& m) { started = true, m.screen().set_graphics_mode(); },
                RunHooks{}),
            0);
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace quorvex::sdl
