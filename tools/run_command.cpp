// quorvex-tool run: the whole program on the virtual machine, driven by a script.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "flow/game.h"
#include "host/command_line.h"
#include "host/computer_players.h"
#include "host/screen_dump.h"
#include "host/virtual/virtual_host.h"
#include "platform/fatal_error.h"
#include "players/skill.h"
#include "tools/commands.h"

namespace quorvex::tool {

namespace {

// "HH:MM:SS.CC" as hundredths since midnight, or -1.
std::int32_t parse_time(const std::string& s) {
  unsigned h = 0, m = 0, sec = 0, c = 0;
  char tail = 0;
  if (std::sscanf(s.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &sec, &c, &tail) != 4) return -1;
  if (h > 23 || m > 59 || sec > 59 || c > 99 || s.size() != 11) return -1;
  return static_cast<std::int32_t>(((h * 60 + m) * 60 + sec) * 100 + c);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "quorvex-tool run: %s\n", why.c_str());
  return 2;
}

}  // namespace

int run_command(const Args& args) {
  std::filesystem::path dir = ".";
  std::optional<std::filesystem::path> script_file;
  // The screen as the program left it: the game ends at the tick it shows its last screen,
  // so no scripted shot can take that one.
  std::optional<std::filesystem::path> final_shot;
  virt::VirtualOptions options;
  std::optional<std::string> computer, skill;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--dir" && has_value) {
      dir = args[++i];
    } else if (a == "--script" && has_value) {
      script_file = args[++i];
    } else if (a == "--final-shot" && has_value) {
      final_shot = args[++i];
    } else if (a == "--time" && has_value) {
      options.start_hundredths = parse_time(args[++i]);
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
    } else if (a == "--max-ticks" && has_value) {
      const std::string& v = args[++i];
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), options.max_ticks);
      if (ec != std::errc() || end != v.data() + v.size() || options.max_ticks < 0 ||
          options.max_ticks > virt::kMaxTicks) {
        return usage_error("run", "--max-ticks takes a whole number of ticks from 0 to " +
                                      std::to_string(virt::kMaxTicks));
      }
    } else if ((a == "--computer" || a == "--skill") && has_value) {
      (a == "--computer" ? computer : skill) = args[++i];
    } else if (a == "--dir" || a == "--script" || a == "--time" || a == "--max-ticks" ||
               a == "--final-shot" || a == "--melt-rate" || a == "--computer" || a == "--skill") {
      return usage_error("run", a + " needs a value");
    } else {
      return usage_error("run", "unexpected argument '" + a + "'");
    }
  }
  players::ComputerSeats seats;
  if (std::string error; !players::parse_computer_options(computer, skill, seats, error)) {
    return usage_error("run", error);
  }
  if (std::error_code ec; !std::filesystem::is_directory(dir, ec)) {
    return fail(
        "cannot use directory " + dir.string() + ": " +
        (std::filesystem::exists(dir, ec) ? "Not a directory" : "No such file or directory"));
  }
  // Shot paths are relative to where run was started, not to DIR.
  auto script = script_file ? virt::read_script(*script_file, std::filesystem::current_path())
                            : virt::ScriptParse();
  if (!script.error.empty()) return fail(script.error);

  virt::VirtualMachine vm(options, std::move(script.events));
  vm->set_directory(dir);
  // Seeded from the start time, as in the window: the same --time plays the same game.
  const auto computers = computer_players(seats, options.start_hundredths, level_rows(dir));
  for (const auto& c : computers) vm.host().add_source(*c);
  const int status = run_program(vm.machine(), run_game);
  if (vm->screen().mode() == DisplayMode::text) std::cout << text_screen_utf8(vm->video());
  flush_standard_output();
  std::cerr << vm.host().reports();
  if (final_shot && status != virt::kShotFailed) {
    const std::string error = write_screen_dump(*final_shot, vm->video());
    if (!error.empty()) {
      std::fprintf(stderr, "quorvex-tool run: %s\n", error.c_str());
      return virt::kShotFailed;
    }
  }
  if (status == virt::kShotFailed) {
    std::fprintf(stderr, "quorvex-tool run: %s\n", vm.host().shot_error().c_str());
  } else if (status == virt::kOutOfTicks) {
    std::fprintf(stderr, "quorvex-tool run: the tick limit of %lld ticks was reached\n",
                 static_cast<long long>(options.max_ticks));
  }
  return status;
}

}  // namespace quorvex::tool
