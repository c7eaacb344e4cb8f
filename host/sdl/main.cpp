// quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND]

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "flow/game.h"
#include "host/sdl/sdl_host.h"

namespace {

// Where the data files are read from: DIR when given; the current directory when it holds
// the level table; else the data directory beside the binary (a build tree) or the installed
// share/quorvex; else the current directory, where the missing file will be reported.
std::filesystem::path data_directory(const char* argv0, const std::filesystem::path& given) {
  namespace fs = std::filesystem;
  if (!given.empty()) return given;
  std::error_code ec;
  if (fs::exists("quorvex.lev", ec)) return ".";
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  const fs::path bin = self.parent_path();
  for (const fs::path& candidate : {bin / "data", bin.parent_path() / "share" / "quorvex"}) {
    if (fs::exists(candidate / "quorvex.lev", ec)) return candidate;
  }
  return ".";
}

int usage(const char* why) {
  std::fprintf(stderr,
               "quorvex: %s\nusage: quorvex [--data DIR] [--fullscreen] "
               "[--melt-rate STEPS_PER_SECOND]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorvex::sdl::SdlOptions options;
  std::filesystem::path data;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--data" && i + 1 < argc) {
      data = argv[++i];
      if (!std::filesystem::is_directory(data)) return usage("--data takes a directory");
    } else if (arg == "--melt-rate" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      double rate = -1;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rate);
      if (ec != std::errc() || end != v.data() + v.size() || !(rate >= 0)) {
        return usage("--melt-rate takes a number of steps per second, 0 or more");
      }
      options.melt_steps_per_second = rate;
    } else if (arg == "--help" || arg == "-h") {
      usage("a two-player worm duel for one keyboard");
      return 0;
    } else {
      return usage(("unknown argument: " + std::string(arg)).c_str());
    }
  }
  options.data_directory = data_directory(argv[0], data);
  return quorvex::sdl::run(options, quorvex::run_game);
}
