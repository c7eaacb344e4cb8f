// quorvex [--data DIR] [--fullscreen] [--melt-rate STEPS_PER_SECOND]

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "flow/game.h"
#include "host/sdl/sdl_host.h"

namespace {

// Returns 2, so a bad argument can be passed straight back as the exit status; --help drops that
// value and returns 0.
int usage(const char* why) {
  std::fprintf(stderr, "quorvex: %s\nusage: quorvex [--data DIR] [--fullscreen] "
                       "[--melt-rate STEPS_PER_SECOND]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorvex::sdl::SdlOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--data" && i + 1 < argc) {
      // Taking the value through ++i keeps the loop from reading it as an option. A "--data" with
      // no word after it fails the i + 1 test and ends in the unknown-argument branch.
      options.data_directory = argv[++i];
    } else if (arg == "--melt-rate" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      double rate = -1;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rate);
      // The number must fill the whole word: "30x" stops at the x and is refused. Writing !(rate
      // >= 0) also refuses NaN, which rate < 0 would let through.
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
  return quorvex::sdl::run(options, quorvex::run_game);
}
