// quorvex-tool run: the whole program on the virtual machine, driven by a script.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "flow/game.h"
#include "host/virtual/screen_dump.h"
#include "host/virtual/virtual_host.h"
#include "platform/fatal_error.h"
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
  std::string script_text;
  virt::VirtualOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--dir" && has_value) {
      dir = args[++i];
    } else if (a == "--script" && has_value) {
      std::ifstream in(args[++i], std::ios::binary);
      if (!in) return fail("cannot read script " + args[i]);
      std::ostringstream text;
      text << in.rdbuf();
      script_text = text.str();
    } else if (a == "--time" && has_value) {
      options.start_hundredths = parse_time(args[++i]);
      if (options.start_hundredths < 0) return fail("--time takes HH:MM:SS.CC");
    } else if (a == "--max-ticks" && has_value) {
      try {
        std::size_t used = 0;
        options.max_ticks = std::stoll(args[++i], &used);
        if (used != args[i].size() || options.max_ticks < 0) throw std::invalid_argument("");
      } catch (const std::exception&) {
        return fail("--max-ticks takes a whole number of ticks");
      }
    } else {
      return fail("unexpected argument '" + a + "'");
    }
  }
  if (!std::filesystem::is_directory(dir)) return fail("no directory " + dir.string());
  // Shot paths are relative to where run was started, not to DIR.
  auto script = virt::parse_script(script_text, std::filesystem::current_path());
  if (!script.error.empty()) return fail("script " + script.error);

  virt::VirtualMachine vm(options, std::move(script.events));
  vm->set_directory(dir);
  const int status = run_program(vm.machine(), run_game);
  if (vm->mode() == DisplayMode::text) std::cout << virt::text_screen_utf8(vm->video());
  std::cout.flush();
  std::cerr << vm.host().reports() << vm.host().shot_errors();
  return status;
}

}  // namespace quorvex::tool
