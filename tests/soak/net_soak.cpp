// quorvex-net-soak: network games of the computer against itself, one after another, each
// between two quorvex-tool processes through the tests' relay, which drops a tenth of the
// packets, duplicates some and reorders them. Each game starts at its own time of day (which
// seeds the computer players), starts a match from the menus and plays it for TICKS ticks;
// both machines must reach the tick limit on the same screen, and neither may find that the
// two no longer agree.
//
// usage: quorvex-net-soak DATA_DIR [GAMES [TICKS]]   (100 games of 6000 ticks when not given)
// Exit status 0 when every game ended so.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/net/net_support.h"

namespace quorvex::net {
namespace {

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int soak(const std::filesystem::path& data, int games, int ticks,
         const std::filesystem::path& dir) {
  std::ofstream(dir / "menus") << "300 key Enter\n400 key Enter\n";
  int failed = 0;
  for (int g = 0; g < games; ++g) {
    const std::uint16_t port = test::free_port();
    // Loss, duplicates and reordering, at a latency that keeps a game short.
    test::Relay relay(port, {5, 3, 0.10, 0.05});
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%02d", g % 24, (g * 7) % 60, (g * 13) % 60,
                  (g * 31) % 100);
    const std::string t = std::to_string(ticks);
    test::Tool host(dir, {"--dir", data.string(), "--host", std::to_string(port), "--delay", "8",
                          "--time", time, "--script", "menus", "--computer", "1", "--skill",
                          "1=hard", "--max-ticks", t, "--final-shot", "host.png"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    test::Tool joiner(
        dir, {"--dir", data.string(), "--join", "127.0.0.1:" + std::to_string(relay.port()),
              "--computer", "2", "--max-ticks", t, "--final-shot", "join.png"});
    const int j = joiner.wait(std::chrono::minutes(5));
    const int h = host.wait(std::chrono::minutes(5));
    const bool same = bytes_of(dir / "host.png") == bytes_of(dir / "join.png");
    if (h != 3 || j != 3 || !same) {
      ++failed;
      std::fprintf(stderr, "game %d (start %s): host %d, joiner %d, %s\n%s%s", g + 1, time, h, j,
                   same ? "one screen" : "two screens", host.err().c_str(), joiner.err().c_str());
    }
    std::filesystem::remove(dir / "host.png");
    std::filesystem::remove(dir / "join.png");
    std::printf("game %d of %d: %s\n", g + 1, games,
                h == 3 && j == 3 && same ? "agreed" : "FAILED");
    std::fflush(stdout);
  }
  std::printf("%d network games of %d ticks through the lossy relay: %d failed\n", games, ticks,
              failed);
  return failed == 0 ? 0 : 1;
}

int number(const char* text, int fallback) {
  if (text == nullptr) return fallback;
  int n = 0;
  const std::string_view v(text);
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && end == v.data() + v.size() && n > 0 ? n : -1;
}

}  // namespace
}  // namespace quorvex::net

int main(int argc, char** argv) {
  const int games = quorvex::net::number(argc > 2 ? argv[2] : nullptr, 100);
  const int ticks = quorvex::net::number(argc > 3 ? argv[3] : nullptr, 6000);
  if (argc < 2 || argc > 4 || games < 0 || ticks < 0) {
    std::fprintf(stderr, "usage: quorvex-net-soak DATA_DIR [GAMES [TICKS]]\n");
    return 2;
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("quorvex-net-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int status = quorvex::net::soak(std::filesystem::absolute(argv[1]), games, ticks, dir);
  std::filesystem::remove_all(dir);
  return status;
}
