// quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND] [--renderer auto|gpu|surface]
// [--keys PLAYER=KEY,KEY]... [--computer 1|2|1,2 [--skill SKILL]] [--screenshot-dir DIR]
// [--quiet] [--verbose] [--host [PORT] | --join ADDRESS[:PORT] | --watch ADDRESS[:PORT]]
// [--delay N] [--meet SERVER[:PORT]] [--remember] [--forget]: the game in a window;
// quorvex --key-test: which keys are down.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/game.h"
#include "hosts/common/command_line.h"
#include "hosts/common/computer_options.h"
#include "hosts/common/data_directory.h"
#include "hosts/common/network_play.h"
#include "hosts/common/settings.h"
#include "hosts/sdl/features/key_test.h"
#include "hosts/sdl/keys/key_layer.h"
#include "hosts/sdl/sdl_host.h"
#include "log/game_recorder.h"
#include "platform/files.h"

namespace {

// The melt's pace people can choose: 1 step a second is already a melt that takes an hour;
// beyond a million the pace is that of the machine. 0 runs it unpaced.
constexpr double kMinMeltRate = 1;
constexpr double kMaxMeltRate = 1'000'000;

constexpr const char* kUsage =
    "usage: quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND]\n"
    "               [--renderer auto|gpu|surface] [--keys PLAYER=KEY,KEY]...\n"
    "               [--computer 1|2|1,2] [--skill easy|normal|hard|1=SKILL,2=SKILL]\n"
    "               [--screenshot-dir DIR] [--quiet] [--verbose] [--final-shot PATH]\n"
    "               [--frame-count-file PATH] [--record DIR | --replay LOG]\n"
    "               [--host [PORT] | --join ADDRESS[:PORT] | --watch ADDRESS[:PORT]]\n"
    "               [--delay N] [--meet SERVER[:PORT]] [--remember] [--forget]\n"
    "       quorvex --key-test [--keys PLAYER=KEY,KEY]... [--remember] [--forget]\n";

// The options that take a value, which may also be written "--name=value", and those that
// take none.
constexpr std::string_view kValued[] = {
    "--data",  "--melt-rate",      "--renderer", "--final-shot", "--frame-count-file",
    "--keys",  "--screenshot-dir", "--record",   "--replay",     "--computer",
    "--skill", "--join",           "--watch",    "--delay",      "--meet"};
constexpr std::string_view kFlags[] = {"--fullscreen", "--verbose",  "--help",     "--version",
                                       "--quiet",      "--key-test", "--remember", "--forget"};

// The options --remember keeps: a player's choices for every game. Not kept: what starts one
// game of its own (--host, --join, --watch, --delay and --meet, with a person and a delay of that
// game; --replay, --record, --key-test; --computer, who plays whom), what a test or a
// measurement gives (--final-shot, --frame-count-file, --verbose), and --data, which the game
// finds by itself and which, kept, would stop every start once the folder moved.
constexpr quorvex::KeptOption kKept[] = {
    {"--fullscreen"},     {"--renderer"}, {"--keys", true}, {"--skill"},
    {"--screenshot-dir"}, {"--quiet"},    {"--melt-rate"},
};

// Why the file an option writes later (--final-shot, --frame-count-file) cannot be written,
// or empty: found out before the window opens rather than when the game has been played.
// A file kept where it stands (`in_place`) need only be writable; one written through a new
// file beside it (the final shot) needs its directory to take a file too.
std::string why_unwritable(const std::filesystem::path& path, bool in_place) {
  const std::string prefix = "cannot write " + path.string() + ": ";
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return prefix + std::strerror(EISDIR);
  if (std::filesystem::exists(status) && (in_place || !std::filesystem::is_regular_file(status))) {
    // A device or a pipe is written where it stands, as a file kept in place.
    return ::access(path.c_str(), W_OK) == 0 ? std::string() : prefix + std::strerror(errno);
  }
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::string why = quorvex::log::why_no_new_file_in(dir);
  return why.empty() ? why : prefix + dir.string() + ": " + why;
}

int usage_error(const std::string& why) {
  std::fprintf(stderr, "quorvex: %s\n%s", why.c_str(), kUsage);
  return 2;
}

void help() {
  // One buffer for the whole text, so that a failed write shows at the final flush with its
  // reason rather than inside printf, which keeps none.
  static char buffer[1 << 14];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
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
      "  --keys P=KEY,KEY     player P (1 or 2) turns anticlockwise and clockwise with\n"
      "                       these keys too, named as SDL names keys by the character\n"
      "                       they type (Q, Left, Right Shift, Keypad 4 or KP_4); their\n"
      "                       own keys keep working unless the other player takes them\n"
      "  --screenshot-dir DIR\n"
      "                       save screenshots (Print Screen, F12) in DIR (default:\n"
      "                       Quorvex in the pictures folder, XDG_PICTURES_DIR or\n"
      "                       ~/Pictures)\n"
      "  --quiet              no bell for character 7 in printed text\n"
      "  --key-test           show which keys are down, to find two pairs the keyboard\n"
      "                       takes at once, instead of playing; Esc ends it\n"
      "  --verbose            say on stderr which data directory was chosen and why,\n"
      "                       which presenter draws the window (see --renderer) and\n"
      "                       why, when the clock started, the tick each key entered\n"
      "                       the game at, which player each gamepad plays, and\n"
      "                       which settings came from the settings file (--remember)\n"
      "  --computer WHO       the computer plays player 2, player 1, or both (1,2): it\n"
      "                       looks at the screen and presses its worm's keys from the\n"
      "                       start of each round; the menus are still yours. Playing\n"
      "                       one seat, you may turn with A and D or with the arrows\n"
      "  --skill SKILL        how well the computer plays: easy, normal (the default)\n"
      "                       or hard, or one for each player, such as 1=hard,2=easy\n"
      "  --final-shot PATH    write the screen the game ended on to PATH: a PNG when\n"
      "                       PATH ends in .png, else the raw screen memory\n"
      "  --record DIR         write the log of the game into DIR, named by the date and\n"
      "                       time it started (see quorvex-tool replay)\n"
      "  --replay LOG         show the logged game at its pace instead of playing: Space\n"
      "                       pauses, + and - change the speed (1/4 to 16 times), Right\n"
      "                       jumps 10 seconds ahead, Esc ends\n"
      "  --host [PORT]        play with a person at another machine: wait for them on\n"
      "                       UDP port PORT (default %u; 0 takes any free one), which\n"
      "                       the firewall must let in; you play player 1\n"
      "  --join ADDRESS[:PORT]\n"
      "                       join the game hosted at ADDRESS (a name or an IPv4\n"
      "                       address; port %u unless given); you play player 2.\n"
      "                       Gives up after 10 seconds without an answer\n"
      "  --watch ADDRESS[:PORT]\n"
      "                       watch the game hosted at ADDRESS, even one under way: it\n"
      "                       catches up, then follows a few ticks behind; no key\n"
      "                       reaches the game, Esc or the close ends watching\n"
      "  --delay N            with --host: how many ticks of 55 ms a key takes to act,\n"
      "                       1 to 8, kept all game (default: chosen from the round\n"
      "                       trip, and again in play from how early the keys come)\n"
      "  --meet SERVER[:PORT] meet the other player through the meeting server SERVER\n"
      "                       (port 24602 unless given; QUORVEX_MEET gives a default):\n"
      "                       --host shows a code such as K7QM-2P9X, and --join CODE\n"
      "                       or --watch CODE takes it; no port to forward, direct when\n"
      "                       the routers allow it, else through the server\n"
      "  --frame-count-file PATH\n"
      "                       keep the number of frames shown so far in PATH (for\n"
      "                       measuring what the window costs)\n"
      "  --remember           keep this start's --fullscreen, --renderer, --keys,\n"
      "                       --skill, --screenshot-dir, --quiet and --melt-rate in the\n"
      "                       settings file, with those kept before that it does not\n"
      "                       replace; every later start reads them first, and its\n"
      "                       command line goes over them. Options of one game (--host,\n"
      "                       --replay, --computer, ...) are not kept\n"
      "  --forget             remove the settings file and start without it; with\n"
      "                       --remember, keep only this start's settings\n"
      "  --help               show this and end\n"
      "  --version            show the version and end\n"
      "An option's value may also be given as --name=value. --help and --version take\n"
      "no other arguments.\n"
      "\n"
      "Keys:\n"
      "  player 1             A and D turn left and right\n"
      "  player 2             Left and Right arrows turn left and right\n"
      "  gamepads             the first plays player 1, the second player 2: d-pad, left\n"
      "                       stick or shoulder buttons turn; in the menus d-pad or stick\n"
      "                       up and down, south button Enter, east button Esc\n"
      "  menus                Up and Down choose, Enter takes, Esc goes back\n"
      "  Alt+Enter            fullscreen on and off\n"
      "  Print Screen, F12    a screenshot; with Shift, of the window's picture as shown\n"
      "  over a network       A/D, the arrows and a gamepad all turn your own worm\n"
      "\n"
      "Exit status:\n"
      "  0                    the game ended: Quit Quorvex, the window closed, or SIGINT,\n"
      "                       SIGTERM or SIGHUP; in a network game also the other\n"
      "                       player left or the connection was lost, or the wait for\n"
      "                       a player or a host given up\n"
      "  1                    a fatal error (its message stays in the window until a key\n"
      "                       is pressed), a --record log or --final-shot that could not\n"
      "                       be written at the end, or --help or --version whose text\n"
      "                       could not be written; a network game refused, not\n"
      "                       answered within 10 s, or whose machines no longer agree\n"
      "  2                    a usage error; a --data, --record, --replay, --final-shot\n"
      "                       or --frame-count-file refused before the window opens; a\n"
      "                       settings file --remember could not write (or would\n"
      "                       replace while it holds a line refused) or --forget could\n"
      "                       not remove; no display, or a window that would not open.\n"
      "                       A settings file that cannot be read or holds a line\n"
      "                       refused is named with the line and the reason, and the\n"
      "                       game starts without it\n"
      "\n"
      "Files:\n"
      "  quorvex.lev          the level table, with the pictures it names and the game's\n"
      "                       other data files, in the data directory: --data DIR, else\n"
      "                       the current directory when it holds quorvex.lev, else\n"
      "                       data/ beside the binary in a build or ../share/quorvex\n"
      "                       beside it when installed\n"
      "  quorvex-DATE_TIME.png\n"
      "                       screenshots, in --screenshot-dir DIR or Quorvex/ in the\n"
      "                       pictures folder (XDG_PICTURES_DIR in\n"
      "                       $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures)\n"
      "  DATE_TIME.qlog       the game's log, written only with --record DIR, into DIR\n"
      "                       (DATE_TIME.qlog.part while the game runs)\n"
      "  $XDG_CONFIG_HOME/quorvex/settings\n"
      "                       the settings kept by --remember (~/.config/quorvex/settings\n"
      "                       when XDG_CONFIG_HOME is not set): one option a line, as\n"
      "                       the command line spells it (--keys 1=Q,E); blank lines\n"
      "                       and lines that start with # are passed over. --verbose\n"
      "                       says which settings came from it\n"
      "\n"
      "Environment:\n"
      "  DISPLAY, WAYLAND_DISPLAY\n"
      "                       the display the window opens on; with neither the game\n"
      "                       says \"no display\" and exits with status 2\n"
      "  SDL_VIDEODRIVER      the SDL video driver to use (x11, wayland; dummy and\n"
      "                       offscreen show nothing, and are used only when named)\n"
      "  SDL_AUDIODRIVER      the SDL audio driver the bell sounds through\n"
      "  SDL_GAMECONTROLLERCONFIG\n"
      "                       mappings of gamepads SDL's own database lacks\n"
      "  HOME, XDG_CONFIG_HOME\n"
      "                       where the settings file is kept and the pictures folder\n"
      "                       for screenshots is looked up\n",
      kUsage, unsigned{quorvex::net::kDefaultPort}, unsigned{quorvex::net::kDefaultPort});
}

// What the command line and the settings under it chose, before it is checked as a whole.
struct Choices {
  quorvex::sdl::SdlOptions options;
  std::filesystem::path data;
  std::optional<std::string> computer, skill;
  quorvex::sdl::KeyChoices keys;
  bool key_test = false;
  std::optional<std::filesystem::path> record, replay;
  quorvex::SettingsRequest settings;
  std::string_view shows;  // "--help" or "--version": shows that instead of playing
};

// Takes args[i], with its value, into choices, moving i to the last word taken. Why not when
// it cannot be taken: a usage error on the command line, a line refused in the settings file.
std::string take_argument(const std::vector<std::string>& args, std::size_t& i, Choices& c) {
  quorvex::sdl::SdlOptions& options = c.options;
  const std::string_view arg = args[i];
  const bool has_value = i + 1 < args.size();
  std::string network_error;
  if (const int taken =
          quorvex::take_network_option(args, i, options.network, network_error, true)) {
    return taken < 0 ? network_error : "";
  }
  if (arg == "--fullscreen") {
    options.fullscreen = true;
  } else if (arg == "--data") {
    if (!has_value) return "--data needs a directory";
    c.data = args[++i];
    std::error_code ec;
    if (!std::filesystem::exists(c.data, ec)) {
      return "the data directory " + c.data.string() + " does not exist";
    }
    if (!std::filesystem::is_directory(c.data, ec)) {
      return "the data directory " + c.data.string() + " is not a directory";
    }
  } else if (arg == "--melt-rate") {
    if (!has_value) return "--melt-rate needs a number of steps per second";
    const std::string_view v = args[++i];
    double rate = -1;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rate);
    // Written so that NaN and infinity fail it as well.
    const bool in_range = rate == 0 || (rate >= kMinMeltRate && rate <= kMaxMeltRate);
    if (ec != std::errc() || end != v.data() + v.size() || !in_range) {
      return "--melt-rate takes 0 or a number of steps per second from 1 to 1000000, not " +
             std::string(v);
    }
    options.melt_steps_per_second = rate;
  } else if (arg == "--renderer") {
    if (!has_value) return "--renderer needs auto, gpu or surface";
    const std::string_view v = args[++i];
    if (v == "auto") {
      options.renderer = quorvex::sdl::RendererChoice::automatic;
    } else if (v == "gpu") {
      options.renderer = quorvex::sdl::RendererChoice::gpu;
    } else if (v == "surface") {
      options.renderer = quorvex::sdl::RendererChoice::surface;
    } else {
      return "--renderer takes auto, gpu or surface, not " + std::string(v);
    }
  } else if (arg == "--keys") {
    if (!has_value) return "--keys needs PLAYER=ANTICLOCKWISE,CLOCKWISE, as 1=Q,D";
    const std::string value = args[++i];
    if (std::string refused = quorvex::sdl::add_key_choice(value, c.keys); !refused.empty()) {
      return refused;
    }
    options.keys.push_back(value);
  } else if (arg == "--screenshot-dir") {
    if (!has_value || args[i + 1].empty()) return "--screenshot-dir needs a folder";
    options.screenshot_dir = args[++i];
  } else if (arg == "--quiet") {
    options.quiet = true;
  } else if (arg == "--key-test") {
    c.key_test = true;
  } else if (arg == "--final-shot" || arg == "--frame-count-file") {
    if (!has_value) return std::string(arg) + " needs a file name";
    (arg == "--final-shot" ? options.final_shot : options.frame_count_file) = args[++i];
  } else if (arg == "--record" || arg == "--replay") {
    if (!has_value) {
      return std::string(arg) + (arg == "--record" ? " needs a directory" : " needs a game log");
    }
    (arg == "--record" ? c.record : c.replay) = args[++i];
  } else if (arg == "--computer" || arg == "--skill") {
    if (!has_value) {
      return std::string(arg) + (arg == "--computer" ? " needs 1, 2 or 1,2" : " needs a skill");
    }
    (arg == "--computer" ? c.computer : c.skill) = args[++i];
  } else if (arg == "--verbose") {
    options.verbose = c.settings.verbose = true;
  } else if (arg == "--remember") {
    c.settings.remember = true;
  } else if (arg == "--forget") {
    c.settings.forget = true;
  } else if (arg == "--help" || arg == "-h" || arg == "--version") {
    if (args.size() > 1) return std::string(arg) + " takes no other arguments";
    c.shows = arg;
  } else {
    return "unknown argument '" + std::string(arg) + "'";
  }
  return "";
}

// Puts a setting kept in the file under the command line's choices, which are all taken.
quorvex::SettingUse apply_setting(const quorvex::Setting& s, Choices& c) {
  if (s.name == "--skill") {
    // A skill is kept for the games against the computer; the others have no use for it.
    if (!c.computer) return {"the computer plays no seat", true};
    quorvex::players::ComputerSeats seats;
    if (std::string error; !quorvex::parse_computer_options(c.computer, s.value, seats, error)) {
      return {error};
    }
  }
  const std::vector<std::string> words = s.words();
  std::size_t i = 0;
  return {take_argument(words, i, c)};
}

}  // namespace

int main(int argc, char** argv) {
  quorvex::hold_closed_standard_streams();
  Choices c;
  quorvex::sdl::SdlOptions& options = c.options;
  const quorvex::OptionWords split = quorvex::split_option_values(
      std::vector<std::string>(argv + 1, argv + argc), kValued, kFlags);
  if (!split.error.empty()) return usage_error(split.error);
  const std::vector<std::string>& args = split.words;
  // The command line's options the settings may keep, for --remember and to go over the file.
  std::vector<quorvex::Setting> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::size_t first = i;
    if (const std::string error = take_argument(args, i, c); !error.empty()) {
      return usage_error(error);
    }
    if (!c.shows.empty()) {
      if (c.shows == "--version") {
        std::printf("quorvex %s\n", QUORVEX_VERSION);
      } else {
        help();
      }
      // Help that never reached its reader is no success.
      return quorvex::finish_standard_output("quorvex") ? 0 : 1;
    }
    if (std::ranges::any_of(kKept, [&](const auto& k) { return k.name == args[first]; })) {
      given.push_back({args[first], first < i ? std::optional(args[i]) : std::nullopt});
    }
  }
  const std::filesystem::path settings_file = quorvex::settings_path("quorvex");
  quorvex::SettingsUsed used;
  {
    // The file's settings are checked alone first, each with those above it, so that one the
    // program would refuse anywhere refuses the whole file.
    Choices alone;
    const quorvex::SettingsHandlers handlers{
        .check =
            [&](const quorvex::Setting& s) {
              std::string error;
              quorvex::players::ComputerSeats seats;
              if (s.name == "--skill" &&
                  !quorvex::parse_computer_options("1,2", s.value, seats, error)) {
                return error;
              }
              const std::vector<std::string> words = s.words();
              std::size_t i = 0;
              return take_argument(words, i, alone);
            },
        .apply = [&](const quorvex::Setting& s) { return apply_setting(s, c); }};
    used = quorvex::use_settings(settings_file, kValued, kKept, given, c.settings, handlers);
  }
  for (const std::string& line : used.said) std::fprintf(stderr, "quorvex: %s\n", line.c_str());
  if (!used.refusal.empty()) {
    std::fprintf(stderr, "quorvex: %s\n", used.refusal.c_str());
    return 2;
  }
  std::optional<std::string>& computer = c.computer;
  std::optional<std::string>& skill = c.skill;
  std::optional<std::filesystem::path>& record = c.record;
  std::optional<std::filesystem::path>& replay = c.replay;
  if (skill && !computer && c.settings.remember) {
    // Kept for the games against the computer, and of no use in this one.
    quorvex::players::ComputerSeats seats;
    if (std::string error; !quorvex::parse_computer_options("1,2", skill, seats, error)) {
      return usage_error(error);
    }
    skill.reset();
  }
  if (std::string error;
      !quorvex::parse_computer_options(computer, skill, options.computer, error)) {
    return usage_error(error);
  }
  if (const std::string error =
          quorvex::finish_network_options(options.network, std::getenv("QUORVEX_MEET"));
      !error.empty()) {
    return usage_error(error);
  }
  if (const std::string error = quorvex::check_network_options(options.network, options.computer);
      !error.empty()) {
    return usage_error(error);
  }
  using Mode = quorvex::NetworkOptions::Mode;
  if (options.network.mode != Mode::none && replay) {
    return usage_error("--replay and a network game cannot go together: the log holds its keys");
  }
  // Forgotten or kept once the start is sure to go ahead: a command line refused changes nothing.
  const auto settle = [&] {
    std::string refusal;
    for (const std::string& line : quorvex::settle_settings(settings_file, used, given, kKept,
                                                            c.settings, "quorvex", refusal)) {
      std::fprintf(stderr, "quorvex: %s\n", line.c_str());
    }
    if (!refusal.empty()) std::fprintf(stderr, "quorvex: %s\n", refusal.c_str());
    return refusal.empty();
  };
  if (c.key_test) return settle() ? quorvex::sdl::run_key_test(c.keys, options.fullscreen) : 2;
  const quorvex::DataDirectory chosen =
      quorvex::choose_data_directory(c.data, quorvex::binary_directory(argv[0]));
  // Said unasked when there is none: the game is about to stop at its first file.
  if (options.verbose || !chosen.found) {
    std::fprintf(stderr, "quorvex: reading the data files from %s: %s\n",
                 quorvex::shown_directory(chosen.path).c_str(), chosen.why.c_str());
  }
  options.data_directory = chosen.path;
  if (record && replay) return usage_error("--record and --replay cannot go together");
  if (computer && replay) {
    return usage_error("--computer and --replay cannot go together: the log holds its presses");
  }
  for (const auto& [file, in_place] :
       {std::pair{options.final_shot, false}, std::pair{options.frame_count_file, true}}) {
    if (!file) continue;
    if (const std::string error = why_unwritable(*file, in_place); !error.empty()) {
      std::fprintf(stderr, "quorvex: %s\n", error.c_str());
      return 2;
    }
  }
  if (record) {
    // Refused before the window opens: a game played for nothing is worse than none.
    if (const std::string error = quorvex::log::check_record_directory(*record); !error.empty()) {
      std::fprintf(stderr, "quorvex: %s\n", error.c_str());
      return 2;
    }
    options.record_directory = std::filesystem::absolute(*record);
  }
  if (replay) {
    quorvex::log::ScriptParse log =
        quorvex::log::read_script(*replay, std::filesystem::current_path());
    const auto refuse = [](const std::string& why) {
      std::fprintf(stderr, "quorvex: %s\n", why.c_str());
      return 2;
    };
    if (!log.error.empty()) return refuse(log.error);
    if (!log.log) return refuse(replay->string() + " is a script, not a game log");
    for (const std::string& w : log.warnings) std::fprintf(stderr, "quorvex: %s\n", w.c_str());
    // Other data would be another game: refused before it starts.
    if (const std::string e = quorvex::log::check_logged_files(*log.log, options.data_directory);
        !e.empty()) {
      return refuse(e);
    }
    if (const std::string w = quorvex::log::version_warning(*log.log); !w.empty()) {
      std::fprintf(stderr, "quorvex: %s\n", w.c_str());
    }
    options.replay = std::move(log);
  }
  if (!settle()) return 2;
  return quorvex::sdl::run(options, quorvex::run_game_watched);
}
