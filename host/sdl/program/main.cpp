// quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND] [--renderer auto|gpu|surface]
// [--verbose]: the game in a window.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "flow/game.h"
#include "host/game_recorder.h"
#include "host/sdl/sdl_host.h"

namespace {

// The melt's pace people can choose: 1 step a second is already a melt that takes an hour;
// beyond a million the pace is that of the machine. 0 runs it unpaced.
constexpr double kMinMeltRate = 1;
constexpr double kMaxMeltRate = 1'000'000;

// Printed by both usage_error and help, as an argument to %s and not as the format.
constexpr const char* kUsage =
    "usage: quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND]\n"
    "               [--renderer auto|gpu|surface] [--verbose] [--final-shot PATH]\n"
    "               [--frame-count-file PATH] [--record DIR | --replay LOG]\n";

// Where the data files are read from: DIR when given; the current directory when it holds
// the level table; else the data directory beside the binary (a build tree) or the installed
// share/quorvex; else the current directory, where the missing file will be reported.
std::filesystem::path data_directory(const char* argv0, const std::filesystem::path& given) {
  namespace fs = std::filesystem;
  // Taken as it is, without looking for quorvex.lev in it.
  if (!given.empty()) return given;
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  if (fs::exists("quorvex.lev", ec)) return ".";
  // Linux's link to the running binary; unlike argv[0] it gives the full path even when the shell
  // found the program through PATH.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  const fs::path bin = self.parent_path();
  // For /usr/bin/quorvex these are /usr/bin/data, then /usr/share/quorvex.
  for (const fs::path& candidate : {bin / "data", bin.parent_path() / "share" / "quorvex"}) {
    if (fs::exists(candidate / "quorvex.lev", ec)) return candidate;
  }
  return ".";
}

// Returns the exit status 2, so that main can refuse an argument in one return statement; the
// message goes to stderr, apart from the help and version texts on stdout.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "quorvex: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int help() {
  // This text is the format string itself: a percent sign added to it must be doubled, and its one
  // %s takes kUsage.
  std::printf(
      "%s\n"
      "Quorvex: a two-player worm duel for one keyboard. Each player steers a worm that\n"
      "leaves a trail; whoever crashes into the border, a trail or the picture loses a life.\n"
      "\n"
      "Options:\n"
      "  --data DIR           read the game's data files from DIR (default: the current\n"
      "                       directory when it holds quorvex.lev, else the installed data)\n"
      "  --fullscreen         start in fullscreen\n"
      "  --melt-rate STEPS    how many steps a second the melt between screens takes: 0\n"
      "                       (as fast as the machine goes) or 1 to 1000000 (default 500)\n"
      "  --renderer WHAT      what draws the window: gpu (SDL's renderer, with vsync),\n"
      "                       surface (the window's surface, redrawn only where the\n"
      "                       screen changed) or auto (default: surface where the\n"
      "                       renderer would draw in software, else gpu)\n"
      "  --verbose            say on stderr which of them draws, and why, when the\n"
      "                       clock started and the tick each key entered the game at\n"
      "  --final-shot PATH    write the screen the game ended on to PATH: a PNG when\n"
      "                       PATH ends in .png, else the raw screen memory\n"
      "  --record DIR         write the log of the game into DIR, named by the date and\n"
      "                       time it started (see quorvex-tool replay)\n"
      "  --replay LOG         show the logged game at its pace instead of playing: Space\n"
      "                       pauses, + and - change the speed (1/4 to 16 times), Right\n"
      "                       jumps 10 seconds ahead, Esc ends\n"
      "  --frame-count-file PATH\n"
      "                       keep the number of frames shown so far in PATH (for\n"
      "                       measuring what the window costs)\n"
      "  --help               show this and end\n"
      "  --version            show the version and end\n"
      "\n"
      "Keys:\n"
      "  player 1             A and D turn left and right\n"
      "  player 2             Left and Right arrows turn left and right\n"
      "  menus                Up and Down choose, Enter takes, Esc goes back\n"
      "  Alt+Enter            fullscreen on and off\n",
      kUsage);
  return 0;
}

}  // namespace

// Reads the arguments left to right into options, and returns 2 at the first one it cannot accept.
// What depends on the whole command line, the data directory and the pairing of record and replay,
// waits until the loop has ended, so the order of the options does not matter there. A repeated
// option overwrites its earlier value. run gets control only after a record directory or a replay
// log has passed its checks, and its result becomes the exit status.
int main(int argc, char** argv) {
  quorvex::sdl::SdlOptions options;
  std::filesystem::path data;
  // Empty means not asked for; the checks after the loop depend on that.
  std::optional<std::filesystem::path> record, replay;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option that takes a value consumes the next argument whatever it looks like: --data
    // --fullscreen takes "--fullscreen" as the directory.
    const bool has_value = i + 1 < argc;
    if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--data") {
      if (!has_value) return usage_error("--data needs a directory");
      data = argv[++i];
      std::error_code ec;
      // Asked apart from is_directory, which is false for a missing path too, so that the message
      // tells the two cases apart.
      if (!std::filesystem::exists(data, ec)) {
        return usage_error("the data directory " + data.string() + " does not exist");
      }
      if (!std::filesystem::is_directory(data, ec)) {
        return usage_error("the data directory " + data.string() + " is not a directory");
      }
    } else if (arg == "--melt-rate") {
      if (!has_value) return usage_error("--melt-rate needs a number of steps per second");
      const std::string_view v = argv[++i];
      double rate = -1;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rate);
      // Written so that NaN and infinity fail it as well.
      const bool in_range = rate == 0 || (rate >= kMinMeltRate && rate <= kMaxMeltRate);
      // The parse must reach the end of the text: "500x" gives 500 but stops at the x and is
      // refused, while "0.5" parses whole and fails the range.
      if (ec != std::errc() || end != v.data() + v.size() || !in_range) {
        return usage_error(
            "--melt-rate takes 0 or a number of steps per second from 1 to "
            "1000000, not " +
            std::string(v));
      }
      options.melt_steps_per_second = rate;
    } else if (arg == "--renderer") {
      if (!has_value) return usage_error("--renderer needs auto, gpu or surface");
      const std::string_view v = argv[++i];
      if (v == "auto") {
        options.renderer = quorvex::sdl::RendererChoice::automatic;
      } else if (v == "gpu") {
        options.renderer = quorvex::sdl::RendererChoice::gpu;
      } else if (v == "surface") {
        options.renderer = quorvex::sdl::RendererChoice::surface;
      } else {
        return usage_error("--renderer takes auto, gpu or surface, not " + std::string(v));
      }
    } else if (arg == "--final-shot" || arg == "--frame-count-file") {
      // The conditional below yields the member itself, not a copy, so one assignment serves both
      // options.
      if (!has_value) return usage_error(std::string(arg) + " needs a file name");
      (arg == "--final-shot" ? options.final_shot : options.frame_count_file) = argv[++i];
    } else if (arg == "--record" || arg == "--replay") {
      if (!has_value) {
        return usage_error(std::string(arg) +
                           (arg == "--record" ? " needs a directory" : " needs a game log"));
      }
      (arg == "--record" ? record : replay) = argv[++i];
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      // Ends at once: arguments after it are not looked at, while a wrong one before it has
      // already ended the program.
      return help();
    } else if (arg == "--version") {
      std::printf("quorvex %s\n", QUORVEX_VERSION);
      return 0;
    } else {
      return usage_error("unknown argument '" + std::string(arg) + "'");
    }
  }
  // The check of a replay's files below is given this directory, so it has to be settled first.
  options.data_directory = data_directory(argv[0], data);
  if (record && replay) return usage_error("--record and --replay cannot go together");
  if (record) {
    // Refused before the window opens: a game played for nothing is worse than none.
    if (const std::string error = quorvex::virt::check_record_directory(*record); !error.empty()) {
      std::fprintf(stderr, "quorvex: %s\n", error.c_str());
      return 2;
    }
    // Made absolute, so that it names the same place even if the current directory changes later.
    options.record_directory = std::filesystem::absolute(*record);
  }
  if (replay) {
    quorvex::virt::ScriptParse log =
        quorvex::virt::read_script(*replay, std::filesystem::current_path());
    // Same exit status as usage_error but without the usage lines, since the command line itself
    // was well formed.
    const auto refuse = [](const std::string& why) {
      std::fprintf(stderr, "quorvex: %s\n", why.c_str());
      return 2;
    };
    if (!log.error.empty()) return refuse(log.error);
    // A file can be read without an error and still hold no log, so this needs its own test; the
    // calls below dereference log.log.
    if (!log.log) return refuse(replay->string() + " is a script, not a game log");
    for (const std::string& w : log.warnings) std::fprintf(stderr, "quorvex: %s\n", w.c_str());
    // Other data would be another game: refused before it starts.
    if (const std::string e = quorvex::virt::check_logged_files(*log.log, options.data_directory);
        !e.empty()) {
      return refuse(e);
    }
    // The text returned here is only a warning: it is printed and the replay goes on.
    if (const std::string w = quorvex::virt::version_warning(*log.log); !w.empty()) {
      std::fprintf(stderr, "quorvex: %s\n", w.c_str());
    }
    // Moved only now, since the checks above still read log.
    options.replay = std::move(log);
  }
  return quorvex::sdl::run(options, quorvex::run_game);
}
