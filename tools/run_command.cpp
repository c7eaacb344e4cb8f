// quorvex-tool run: the whole program on the virtual machine, driven by a script.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "devices/files/screen_dump.h"
#include "flow/game.h"
#include "hosts/common/command_line.h"
#include "hosts/common/computer_options.h"
#include "hosts/common/level_rows.h"
#include "hosts/common/network_play.h"
#include "hosts/virtual/virtual_host.h"
#include "log/game_recorder.h"
#include "platform/fatal_error.h"
#include "players/seats.h"
#include "tools/commands.h"
#include "tools/data_paths.h"
#include "tools/game_on_vm.h"

namespace quorvex::tool {

namespace {

// The last of the lines the program reported as it ended: a fatal error's report.
std::string last_line(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const auto nl = text.rfind('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

int fail(const std::string& why) {
  std::fprintf(stderr, "quorvex-tool run: %s\n", why.c_str());
  return 2;
}

}  // namespace

int run_command(const Args& args) {
  std::optional<std::filesystem::path> dir_given;
  bool max_ticks_given = false;
  std::optional<std::filesystem::path> script_file;
  // The screen as the program left it: the game ends at the tick it shows its last screen,
  // so no scripted shot can take that one.
  std::optional<std::filesystem::path> final_shot;
  virt::VirtualOptions options;
  bool time_given = false;
  bool melt_rate_given = false;
  // Where the log of this run goes, as the window's --record writes it.
  std::optional<std::filesystem::path> record_dir;
  std::optional<std::string> computer, skill;
  NetworkOptions network;
  bool verbose = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    std::string network_error;
    if (const int taken = take_network_option(args, i, network, network_error, false)) {
      if (taken < 0) return usage_error("run", network_error);
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--dir" && has_value) {
      dir_given = args[++i];
    } else if (a == "--script" && has_value) {
      script_file = args[++i];
    } else if (a == "--final-shot" && has_value) {
      final_shot = args[++i];
    } else if (a == "--record" && has_value) {
      record_dir = args[++i];
    } else if (a == "--time" && has_value) {
      options.start_hundredths = log::parse_time_of_day(args[++i]);
      time_given = true;
      if (options.start_hundredths < 0) return usage_error("run", "--time takes HH:MM:SS.CC");
    } else if (a == "--melt-rate" && has_value) {
      // As the window paces its melts, so that a run can match a window's game; the default
      // keeps melts timeless.
      const std::string& v = args[++i];
      double rate = -1;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rate);
      if (ec != std::errc() || end != v.data() + v.size() ||
          !(rate == 0 || (rate >= 1 && rate <= 1'000'000))) {
        return usage_error("run",
                           "--melt-rate takes 0 or a number of steps per second from 1 to "
                           "1000000, not " +
                               v);
      }
      options.melt_steps_per_second = rate;
      melt_rate_given = true;
    } else if (a == "--max-ticks" && has_value) {
      if (std::string why; !parse_tick_limit(args[++i], options.max_ticks, why)) {
        return usage_error("run", why);
      }
      max_ticks_given = true;
    } else if ((a == "--computer" || a == "--skill") && has_value) {
      (a == "--computer" ? computer : skill) = args[++i];
    } else if (a == "--dir" || a == "--script" || a == "--time" || a == "--max-ticks" ||
               a == "--final-shot" || a == "--melt-rate" || a == "--record" || a == "--computer" ||
               a == "--skill") {
      return usage_error("run", a + " needs a value");
    } else {
      return usage_error("run", "unexpected argument '" + a + "'");
    }
  }
  players::ComputerSeats seats;
  if (std::string error; !parse_computer_options(computer, skill, seats, error)) {
    return usage_error("run", error);
  }
  if (const std::string e = finish_network_options(network, std::getenv("QUORVEX_MEET"));
      !e.empty()) {
    return usage_error("run", e);
  }
  if (const std::string e = check_network_options(network, seats); !e.empty()) {
    return usage_error("run", e);
  }
  const DataDirectory data = tool_data_directory(dir_given);
  const std::filesystem::path& dir = data.path;
  if (!data.found) std::fprintf(stderr, "quorvex-tool run: %s\n", data.why.c_str());
  if (std::error_code ec; !std::filesystem::is_directory(dir, ec)) {
    return fail(
        "cannot use directory " + dir.string() + ": " +
        (std::filesystem::exists(dir, ec) ? "Not a directory" : "No such file or directory"));
  }
  // Shot paths are relative to where run was started, not to DIR.
  auto script = script_file ? log::read_script(*script_file, std::filesystem::current_path())
                            : log::ScriptParse();
  if (!script.error.empty()) return fail(script.error);
  for (const std::string& w : script.warnings)
    std::fprintf(stderr, "quorvex-tool run: %s\n", w.c_str());
  if (script.log) {
    // A log is the game it recorded only on the data it was recorded with.
    if (const std::string e = log::check_logged_files(*script.log, dir); !e.empty()) return fail(e);
    if (const std::string w = log::version_warning(*script.log); !w.empty()) {
      std::fprintf(stderr, "quorvex-tool run: %s\n", w.c_str());
    }
    if (!time_given) options.start_hundredths = script.log->start_hundredths;
    if (!melt_rate_given) options.melt_steps_per_second = script.log->melt_rate;
    // A fatal error's report waited for a key where the game was logged with a person at
    // the screen, and that key is in the log.
    options.interactive = script.log->interactive;
    // Cut short: the run stops at the log's last event, where nothing is left to press,
    // unless it was told how far to go (a log of a run that stopped at its own tick limit
    // replays to the same tick).
    if (script.cut_short_at && !max_ticks_given)
      options.max_ticks = std::min(options.max_ticks, *script.cut_short_at + 1);
  }
  std::optional<net::NetGame> game;
  if (network.mode != NetworkOptions::Mode::none) {
    // What can fail here fails before the other machine is kept waiting.
    if (record_dir) {
      if (const std::string e = log::check_record_directory(*record_dir); !e.empty()) {
        return fail(e);
      }
    }
    const auto say = [](const std::string& line) {
      std::fprintf(stderr, "quorvex-tool run: %s\n", line.c_str());
    };
    auto shake = start_network_game(network, dir, options.start_hundredths,
                                    options.melt_steps_per_second, say, {});
    if (!shake.game) {
      std::fprintf(stderr, "quorvex-tool run: %s\n", shake.error.c_str());
      return shake.status;
    }
    game = std::move(shake.game);
    say_during_game(*game, say);
    // The host's game, whatever this machine was told.
    options.start_hundredths = game->start.start_hundredths;
    options.melt_steps_per_second = game->start.melt_rate;
    if (network.mode == NetworkOptions::Mode::join) {
      std::fprintf(stderr, "quorvex-tool run: %s\n",
                   joined_text(network, game->start.delay).c_str());
    }
    if (verbose) {
      std::fprintf(stderr, "quorvex-tool run: %s (round trip %u ms, spread %u ms)\n",
                   online_text(game->start.delay, game->relayed).c_str(), game->round_trip_ms,
                   game->spread_ms);
      if (!game->way.empty()) std::fprintf(stderr, "quorvex-tool run: %s\n", game->way.c_str());
    }
  }
  std::unique_ptr<log::GameRecorder> recorder;
  bool record_failed = false;
  if (record_dir) {
    std::string error = log::check_record_directory(*record_dir);
    if (error.empty()) {
      recorder =
          log::GameRecorder::start(*record_dir, options.start_hundredths,
                                   options.melt_steps_per_second, options.interactive, error);
    }
    if (!recorder) return fail(error);
  }

  // What the run reads, which --final-shot may not replace.
  std::vector<std::filesystem::path> inputs;
  if (script_file) inputs.push_back(*script_file);
  virt::VirtualMachine vm(options, std::move(script.events));
  vm->set_directory(dir);
  vm->files().on_opened([&](std::string_view name, const std::filesystem::path& path) {
    inputs.push_back(path);
    if (recorder) recorder->file_opened(name, path);
  });
  if (recorder) vm.host().add_observer(*recorder);
  // Seeded from the start time, as in the window: the same --time plays the same game.
  const auto computers = computer_players(seats, options.start_hundredths, level_rows(dir));
  const auto say = [verbose](const std::string& line) {
    if (verbose) std::fprintf(stderr, "quorvex-tool run: %s\n", line.c_str());
  };
  std::optional<NetworkPlay> play;
  if (game) {
    play.emplace(*game, vm.machine(), computers, say);
    play->attach(vm.host());
  } else {
    for (const auto& c : computers) vm.host().add_source(*c);
  }
  const int status = run_program(vm.machine(), run_game);
  if (play) play->finish(vm.host().tick(), status == virt::kOutOfTicks);
  if (recorder && status != virt::kOutOfTicks) {
    // A run stopped by its tick limit did not end: its log stays unfinished, as a game's
    // that was killed.
    const std::string message = last_line(vm.host().reports());
    std::string error;
    if (recorder->finish(vm.host().tick(), status, message, error).empty()) {
      std::fprintf(stderr, "quorvex-tool run: %s\n", error.c_str());
      record_failed = true;
    }
  }
  if (vm->screen().mode() == DisplayMode::text) std::cout << text_screen_utf8(vm->video());
  flush_standard_output();
  std::cerr << vm.host().reports();
  if (final_shot && status != virt::kShotFailed) {
    const auto input = input_at(*final_shot, inputs);
    const std::string error = input ? "--final-shot " + final_shot->string() + " is " +
                                          input->string() + ", which the run read"
                                    : write_screen_dump(*final_shot, vm->video());
    if (!error.empty()) {
      std::fprintf(stderr, "quorvex-tool run: %s\n", error.c_str());
      return virt::kShotFailed;
    }
  }
  if (script.end && status != virt::kShotFailed && status != virt::kOutOfTicks) {
    // The same log gives the same game: a different end says the data or the program differ
    // from the recording's in a way the checks above did not see.
    const int logged_status = script.end->how == log::LogEnd::How::fatal ? 1 : 0;
    if (logged_status != status || vm.host().tick() != script.end->tick) {
      std::fprintf(stderr,
                   "quorvex-tool run: the log ends (%s) at tick %lld; this run ended at tick "
                   "%lld with exit status %d\n",
                   std::string(log::log_end_word(script.end->how)).c_str(),
                   static_cast<long long>(script.end->tick),
                   static_cast<long long>(vm.host().tick()), status);
    }
  }
  if (status == virt::kShotFailed) {
    std::fprintf(stderr, "quorvex-tool run: %s\n", vm.host().shot_error().c_str());
  } else if (status == virt::kOutOfTicks &&
             // A log cut short stops at its last event, which the reader has said.
             !(script.cut_short_at && !max_ticks_given &&
               vm.host().tick() == *script.cut_short_at + 1)) {
    std::fprintf(stderr, "quorvex-tool run: the tick limit of %lld ticks was reached\n",
                 static_cast<long long>(options.max_ticks));
  }
  if (const std::string message = play ? play->end_message() : ""; !message.empty()) {
    std::fprintf(stderr, "quorvex-tool run: %s\n", message.c_str());
    if (play->end_status() != 0) return play->end_status();
  }
  // A log asked for and lost is no success.
  return record_failed && status == 0 ? 1 : status;
}

}  // namespace quorvex::tool
