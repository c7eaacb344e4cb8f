// The real host's run: the window, the host that paces the game in it, the game on this
// thread, and what stays when the game has ended.

#include "hosts/sdl/sdl_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "devices/files/screen_dump.h"
#include "devices/video/terminal_screen.h"
#include "hosts/common/level_rows.h"
#include "hosts/paced/console.h"
#include "hosts/sdl/drawing/window.h"
#include "hosts/sdl/online.h"
#include "hosts/sdl/real_host.h"
#include "hosts/sdl/sdl_run.h"
#include "hosts/sdl/waiting/event_wait.h"
#include "hosts/sdl/waiting/x_connection_lost.h"
#include "log/game_recorder.h"
#include "log/script.h"
#include "net/watchers.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "players/seats.h"

namespace quorvex::sdl {

namespace {

// --verbose, at a network game's end: how often the picture's guess of the other player's
// keys was wrong, and for how many ticks it showed a wrong one.
std::string guesses_text(const RoundAhead::Guesses& g) {
  std::string text = "the picture ran ahead on a guess of the other player's keys in " +
                     std::to_string(g.ticks) + " ticks, " + std::to_string(g.wrong) + " wrong";
  if (g.wrong > 0) {
    char figures[96];
    std::snprintf(figures, sizeof figures, ", for %.1f ticks on average and %lld at most",
                  static_cast<double>(g.wrong_ticks) / static_cast<double>(g.wrong),
                  static_cast<long long>(g.most_ticks));
    text += figures;
  }
  return text;
}

// How long the window stays after the other machine left, its title saying so.
constexpr std::int64_t kLeftAloneHoldUs = 700'000;

// --verbose: the start time of day and every input as it enters, so that a run in the window
// can be played again on the virtual machine with the same keys at the same ticks.
class InputLog final : public InputObserver {
 public:
  explicit InputLog(Console& console) : console_(console) {}
  void entered(std::int64_t tick, const TickInput& input) override {
    std::string line = "quorvex: tick " + std::to_string(tick) + ": ";
    if (input.kind == TickInput::Kind::close) {
      line += "close";
    } else if (input.key.empty()) {
      line += "key-down";
    } else {
      line += "key";
      for (const char c : input.key) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(c));
        line += hex;
      }
    }
    console_.line(line);
  }

 private:
  Console& console_;
};

// --frame-count-file: the count so far, rewritten in place after every frame.
class FrameCountFile {
 public:
  explicit FrameCountFile(const SdlOptions& options) {
    if (!options.frame_count_file) return;
    fd_ = ::open(options.frame_count_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
      std::perror(("quorvex: cannot write " + options.frame_count_file->string()).c_str());
  }
  ~FrameCountFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  FrameCountFile(const FrameCountFile&) = delete;
  FrameCountFile& operator=(const FrameCountFile&) = delete;
  void write(std::uint64_t frames) const {
    if (fd_ < 0) return;
    char line[24];
    const int n =
        std::snprintf(line, sizeof line, "%20llu\n", static_cast<unsigned long long>(frames));
    if (n > 0) (void)::pwrite(fd_, line, static_cast<std::size_t>(n), 0);
  }

 private:
  int fd_ = -1;
};

}  // namespace

int run(const SdlOptions& options, const Program& program) {
  const FrameCountFile frame_count(options);
  RunHooks hooks;
  if (options.frame_count_file) {
    hooks.after_frame = [&frame_count](std::uint64_t frames) { frame_count.write(frames); };
  }
  return run_with(options, program, hooks);
}

int run_with(const SdlOptions& options, const std::function<void(Machine&)>& program,
             const RunHooks& hooks, RunStats* stats) {
  return run_with(
      options, [&program](Machine& m, RoundInPlay&) { program(m); }, hooks, stats);
}

int run_with(const SdlOptions& options, const Program& program, const RunHooks& hooks,
             RunStats* stats) {
  // A reader of stderr that went away must not end the game.
  ::signal(SIGPIPE, SIG_IGN);
  // Before SDL starts threads of its own, which inherit the blocked signals.
  EventWait events;
  Console console;
  int status = 2;
  std::unique_ptr<Window> window = Window::open(options.renderer, options.verbose, status);
  if (!window) return status;
  events.watch(window->sdl_window());
  const auto opened = std::chrono::steady_clock::now();

  // A network game is agreed on before the clock starts: the joiner plays the host's start
  // time and melt rate.
  std::optional<net::NetGame> online;
  std::optional<SdlOptions> online_options;
  if (options.network.mode != NetworkOptions::Mode::none) {
    online = start_online(options, local_time_of_day_hundredths(), *window, events, console, hooks,
                          status);
    if (!online) return status;
    online_options = options;
    online_options->start_hundredths = online->start.start_hundredths;
    online_options->melt_steps_per_second = online->start.melt_rate;
  }
  RealHost host(*window, events, console, online_options ? *online_options : options, hooks);
  InputLog input_log(console);
  if (options.verbose) {
    host.add_observer(input_log);
    console.line("quorvex: the clock starts at " +
                 log::format_time_of_day(host.clock().start_hundredths()) + ", melts at " +
                 std::to_string(host.clock().melt_steps_per_second()) + " steps a second");
  }
  // --record: the log of this run, from its first tick; the directory was found writable
  // before the window opened.
  std::unique_ptr<log::GameRecorder> recorder;
  if (options.record_directory) {
    std::string error;
    recorder =
        log::GameRecorder::start(*options.record_directory, host.clock().start_hundredths(),
                                 host.clock().melt_steps_per_second(), host.interactive(), error);
    if (!recorder) {
      console.line("quorvex: " + error);
      console.flush();
      return 2;
    }
    host.add_observer(*recorder);
    // A window lost with its X server still ends the log, as a fatal end at the tick it was.
    on_x_connection_lost([&] {
      std::string error;
      if (recorder->finish(host.clock().tick(), 1, "the connection to the X server was lost", error)
              .empty()) {
        std::fprintf(stderr, "quorvex: %s\n", error.c_str());
      }
    });
  }
  // Seeded from the start time, so that a log of this game replays it press for press.
  const auto computers = computer_players(options.computer, host.clock().start_hundredths(),
                                          level_rows(options.data_directory));
  Machine machine(host);
  machine.set_directory(options.data_directory);
  std::optional<NetworkPlay> play;
  const bool watching = options.network.mode == NetworkOptions::Mode::watch;
  if (online) {
    play.emplace(*online, machine, computers, [&](const std::string& line) {
      if (options.verbose) console.line("quorvex: " + line);
    });
    play->attach(host);
    host.sources_see_tick_zero();
    // Both machines' tick 0 at the moment the handshake agreed.
    if (!watching) host.begin_at(EventWait::now_us() + net::us_until_begin(*online));
    if (watching) {
      net::WatchFeed& feed = *play->feed();
      host.watch([&feed](std::int64_t tick) { return feed.ticks_known_after(tick); });
    } else {
      host.set_title(online_text(online->start.delay, online->relayed));
      // A player's window shows each round ahead of the game, on the keys known so far.
      host.show_ahead(machine, *play->lockstep(), [&](std::int64_t tick, std::int64_t ticks) {
        if (options.verbose) {
          console.line("quorvex: tick " + std::to_string(tick) +
                       ": the other player's keys were guessed wrong for " + std::to_string(ticks) +
                       (ticks == 1 ? " tick" : " ticks"));
        }
      });
    }
  } else {
    for (const auto& computer : computers) host.add_source(*computer);
  }
  if (recorder) recorder->watch_files(machine);
  window->show();
  std::string end_message;
  try {
    status = run_program(machine, [&](Machine& m) { program(m, host.round_in_play()); });
    end_message = host.last_report();
  } catch (const std::exception& e) {
    // Not one of the program's own ends (those run_program turns into a status): a fault of
    // the program itself, reported rather than left to std::terminate.
    console.line(std::string("quorvex: ") + e.what());
    end_message = e.what();
    status = 1;
  }
  // The other machine plays on until it has every key this one sent, then hears the leaving.
  if (play) play->finish(host.clock().tick(), false);
  if (options.verbose && play && !watching)
    console.line("quorvex: " + guesses_text(host.guesses()));
  std::string left_message = play ? play->end_message() : "";
  // A watcher's game that ended by itself (the players left through the menu) ended too.
  if (watching && left_message.empty() && !host.closed_here()) left_message = "the game ended";
  const bool left_alone = !left_message.empty();
  if (left_alone) {
    console.line("quorvex: " + left_message);
    host.set_title(left_message);
    if (play->end_status() != 0) status = play->end_status();
  }
  // The closing text screen stays, as a PC's screen kept it when the program had gone; a log
  // keeps how long, for its replay.
  std::optional<std::int64_t> held_until;
  if (!watching && !host.end_status() && status == 0 &&
      machine.screen().mode() == DisplayMode::text) {
    host.hold_screen();
    held_until = host.tick_at_real_now();
  } else if (left_alone) {
    // Long enough to read the title, short enough that a lost link ends within 5 s.
    host.hold_screen(EventWait::now_us() + kLeftAloneHoldUs);
  }
  if (recorder) {
    on_x_connection_lost(nullptr);
    std::string error;
    if (recorder->finish(host.clock().tick(), status, end_message, error, held_until).empty()) {
      // A log asked for and lost is no success.
      console.line("quorvex: " + error);
      if (status == 0) status = 1;
    }
  }
  if (options.final_shot) {
    if (const std::string error = write_screen_dump(*options.final_shot, machine.video());
        !error.empty()) {
      console.line("quorvex: " + error);
      if (status == 0) status = 1;
    }
  }
  if (stats != nullptr) {
    stats->frames_drawn = host.frames();
    stats->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  }
  window.reset();

  if (machine.screen().mode() == DisplayMode::text && isatty(STDOUT_FILENO) == 1) {
    const std::string screen = ansi_text_screen(machine.video());
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  }
  console.flush();
  return status;
}

}  // namespace quorvex::sdl
