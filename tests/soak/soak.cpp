// quorvex-soak: one long run of the whole game on the virtual machine, as a pair of restless
// players would play it. From the title it starts a match on a random level with Enter twice,
// presses random turning keys through the match, and when the title's menu is back it starts
// the next one; after the last match it quits through the closing sequence. Between matches
// it notes the memory in use: from the 50th match to the last it must not grow.
//
// usage: quorvex-soak DATA_DIR [MATCHES [SEED]] [--computer]   (500 matches and the same
// players when not given: the same seed gives the same run, key for key). With --computer the
// computer plays both worms, hard against normal, seeded by SEED, and the restless players
// only take the menus.
// Exit status 0 when the game ended normally after every match and memory did not grow.

#include <malloc.h>
#include <sys/resource.h>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "flow/game.h"
#include "flow/menu_layout.h"
#include "hosts/common/level_rows.h"
#include "hosts/virtual/virtual_host.h"
#include "platform/fatal_error.h"
#include "platform/font_8x8.h"
#include "platform/machine.h"
#include "players/seats.h"

namespace quorvex {
namespace {

constexpr int kFirstMeasuredMatch = 50;
// Memory in use is measured between matches, when the game holds only what lasts for the
// whole program: any growth is a leak.
constexpr long kGrowthAllowed = 0;

// A sanitizer's allocator keeps its own books, and malloc's statistics then say nothing.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEX_SOAK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEX_SOAK_SANITIZED 1
#endif

#ifdef QUORVEX_SOAK_SANITIZED
long bytes_in_use() { return static_cast<long>(__sanitizer_get_current_allocated_bytes()); }
#else
long bytes_in_use() { return static_cast<long>(mallinfo2().uordblks); }
#endif

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

// Whether the 8 x 8 cell at (row, column) of the graphics screen shows the character in the
// colour.
bool cell_shows(const VideoMemory& v, int row, int column, std::uint8_t ch, int colour) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool on = (font_8x8[ch][y] & (0x80 >> x)) != 0;
      const auto at = static_cast<std::size_t>(((row - 1) * 8 + y) * 320 + (column - 1) * 8 + x);
      if (v.pixel(at) != (on ? colour : 0)) return false;
    }
  }
  return true;
}

bool text_shows(const VideoMemory& v, int row, int column, std::string_view s, int colour) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!cell_shows(v, row, column + static_cast<int>(i), static_cast<std::uint8_t>(s[i]), colour))
      return false;
  }
  return true;
}

// The main menu waits on the title with "Play Quorvex!" highlighted and no level box over it.
bool main_menu_showing(const VideoMemory& v) {
  if (v.mode() != DisplayMode::graphics) return false;
  const std::string_view play = menu_items[0];
  return text_shows(v, menu::main_box_row, menu::main_box_column,
                    menu::box_top(menu::main_box_inside), menu::main_box_colour) &&
         text_shows(v, menu::main_box_row + 1, menu::item_column(play.size()), play,
                    menu::highlight_colour);
}

bool level_menu_showing(const VideoMemory& v) {
  return v.mode() == DisplayMode::graphics &&
         text_shows(v, menu::level_box_row, menu::level_box_column,
                    menu::box_top(menu::level_box_inside), menu::level_box_colour);
}

// The players: a virtual host whose keys come from watching the screen, tick by tick.
class SoakHost final : public Host {
 public:
  SoakHost(virt::VirtualOptions options, int matches, int levels, std::uint32_t seed,
           const std::filesystem::path& data, bool computer)
      : inner_(options),
        matches_wanted_(matches),
        levels_(levels),
        random_(seed),
        computer_(computer) {
    if (!computer) return;
    players::ComputerSeats seats;
    seats.plays = {true, true};
    seats.skill = {players::Skill::hard, players::Skill::normal};
    computers_ =
        computer_players(seats, static_cast<std::int32_t>(seed % 8640000), level_rows(data));
    for (const auto& c : computers_) inner_.add_source(*c);
  }

  void attach(VideoMemory& video, KeyboardQueue& keyboard) override {
    video_ = &video;
    inner_.attach(video, keyboard);
  }
  std::int32_t time_of_day_hundredths() override { return inner_.time_of_day_hundredths(); }
  void idle() override {
    inner_.idle();
    if (const std::int64_t t = inner_.tick(); t != last_tick_) {
      last_tick_ = t;
      play(t);
    }
  }
  void wait_for_press(std::uint64_t seen) override {
    // The help, credits and closing pictures wait for a key: someone presses one a little
    // later.
    inner_.press(inner_.tick() + 20, " ");
    inner_.wait_for_press(seen);
  }
  std::optional<int> end_status() const override { return inner_.end_status(); }
  void report(std::string_view text) override { inner_.report(text); }

  int matches_started() const { return matches_started_; }
  int instructions() const { return instructions_; }
  int escapes() const { return escapes_; }
  int matches_finished() const { return matches_finished_; }
  long in_use_at_first() const { return in_use_first_; }
  long in_use_at_last() const { return in_use_last_; }
  long most_in_use() const { return most_in_use_; }
  std::int64_t tick() const { return inner_.tick(); }
  const std::string& reports() const { return inner_.reports(); }

 private:
  enum class Phase { to_main_menu, to_level_menu, playing, quitting };
  inline static const std::string enter = "\r", esc = "\x1b", up = std::string("\0H", 2),
                                  down = std::string("\0P", 2);

  void press(std::int64_t tick, std::string key) { inner_.press(tick, std::move(key)); }

  void play(std::int64_t t) {
    // A key pressed shows on the screen a tick or two later: until then the screen says
    // nothing new.
    if (t < quiet_until_) return;
    switch (phase_) {
      case Phase::to_main_menu:
      case Phase::playing:
        if (main_menu_showing(*video_)) {
          if (phase_ == Phase::playing) match_over();
          phase_ = Phase::to_main_menu;
          if (matches_started_ == matches_wanted_) {
            press(t + 1, up);  // to "Quit Quorvex"
            press(t + 2, enter);
            phase_ = Phase::quitting;
          } else if (coin_(random_) < 0.05) {
            // Now and then the instructions, which wait for a key on each picture.
            press(t + 1, down);
            press(t + 2, enter);
            quiet_until_ = t + 5;
            ++instructions_;
          } else {
            press(t + 1, enter);
            phase_ = Phase::to_level_menu;
          }
        } else if (phase_ == Phase::playing && !computer_ && coin_(random_) < 0.3) {
          // Keys that turn the worms or do nothing at all; none of them acts on a menu, so
          // those still queued when a match ends are harmless there.
          static const std::string keys[] = {
              "a", "d", "A", "D", std::string("\0K", 2), std::string("\0M", 2), " ", "x", ""};
          press(t + 1, keys[pick_(random_) % std::size(keys)]);
        }
        break;
      case Phase::to_level_menu:
        if (level_menu_showing(*video_)) {
          if (coin_(random_) < 0.05) {
            // Back to the title, which is loaded and waited on again.
            press(t + 1, esc);
            ++escapes_;
            phase_ = Phase::to_main_menu;
            quiet_until_ = t + 5;
            break;
          }
          const int downs = static_cast<int>(pick_(random_) % static_cast<unsigned>(levels_));
          for (int i = 0; i < downs; ++i) press(t + 1 + i, down);
          press(t + 1 + downs, enter);
          ++matches_started_;
          phase_ = Phase::playing;
        }
        break;
      case Phase::quitting:
        break;
    }
  }

  void match_over() {
    ++matches_finished_;
    const long in_use = bytes_in_use();
    if (matches_finished_ == kFirstMeasuredMatch) in_use_first_ = in_use;
    if (matches_finished_ >= kFirstMeasuredMatch) {
      in_use_last_ = in_use;
      most_in_use_ = std::max(most_in_use_, in_use);
    }
    if (matches_finished_ % 50 == 0) {
      std::printf("match %4d  tick %9lld  in use %8ld bytes  resident %6ld KiB\n",
                  matches_finished_, static_cast<long long>(inner_.tick()), in_use, resident_kib());
      std::fflush(stdout);
    }
  }

  virt::VirtualHost inner_;
  VideoMemory* video_ = nullptr;
  const int matches_wanted_;
  const int levels_;
  Phase phase_ = Phase::to_main_menu;
  std::int64_t last_tick_ = -1;
  std::int64_t quiet_until_ = 0;
  int matches_started_ = 0;
  int instructions_ = 0, escapes_ = 0;
  int matches_finished_ = 0;
  long in_use_first_ = 0, in_use_last_ = 0, most_in_use_ = 0;
  std::mt19937 random_;
  std::uniform_real_distribution<double> coin_{0.0, 1.0};
  std::uniform_int_distribution<unsigned> pick_{0, 1u << 30};
  const bool computer_;
  std::vector<std::unique_ptr<ComputerKeySource>> computers_;
};

int soak(const std::filesystem::path& data, int matches, std::uint32_t seed, bool computer) {
  // The levels the menu offers, from the table's first item.
  int levels = 0;
  {
    std::ifstream table(data / "quorvex.lev");
    table >> levels;
  }
  if (levels < 1) {
    std::fprintf(stderr, "quorvex-soak: no levels in %s\n", (data / "quorvex.lev").c_str());
    return 2;
  }
  virt::VirtualOptions options;
  // Far more than the few hundred ticks a match of random play lasts: a run that stops
  // making progress ends at this limit, with status 3, rather than never.
  // The computer's matches last some ten times longer.
  options.max_ticks = std::min<std::int64_t>(
      virt::kMaxTicks, 10000 + std::int64_t{matches} * (computer ? 50000 : 5000));
  SoakHost host(options, matches, levels, seed, data, computer);
  Machine machine(host);
  machine.set_directory(data);

  // Printed first, so that standard output's buffer is there before memory is measured.
  std::printf("quorvex-soak: %d matches over %s%s\n", matches, data.c_str(),
              computer ? ", the computer playing both worms (hard against normal)" : "");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const int status = run_program(machine, run_game);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const long growth = host.in_use_at_last() - host.in_use_at_first();
  std::printf(
      "%d matches in %lld ticks (%.1f hours of play) in %.1f s; the game ended with "
      "status %d\n",
      host.matches_finished(), static_cast<long long>(host.tick()),
      static_cast<double>(host.tick()) * 65536.0 / 1193180.0 / 3600.0, seconds, status);
  if (host.matches_finished() >= kFirstMeasuredMatch) {
    std::printf(
        "memory in use after match %d: %ld bytes, after match %d: %ld bytes (growth %ld, "
        "most %ld)\n",
        kFirstMeasuredMatch, host.in_use_at_first(), host.matches_finished(), host.in_use_at_last(),
        growth, host.most_in_use());
  }
  std::printf("the instructions read %d times, the level menu left with Esc %d times\n",
              host.instructions(), host.escapes());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory %ld KiB\n", usage.ru_maxrss);
  if (!host.reports().empty()) std::fprintf(stderr, "%s", host.reports().c_str());

  bool ok = true;
  if (status != 0) {
    std::fprintf(stderr, "quorvex-soak: the game ended with status %d\n", status);
    ok = false;
  }
  if (host.matches_finished() != matches) {
    std::fprintf(stderr, "quorvex-soak: %d of %d matches were played to their end\n",
                 host.matches_finished(), matches);
    ok = false;
  }
  if (matches >= kFirstMeasuredMatch && growth > kGrowthAllowed) {
    std::fprintf(stderr, "quorvex-soak: memory in use grew by %ld bytes from match %d on\n", growth,
                 kFirstMeasuredMatch);
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace quorvex

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto flag = std::find(args.begin(), args.end(), "--computer");
  const bool computer = flag != args.end();
  if (computer) args.erase(flag);
  if (args.empty() || args.size() > 3) {
    std::fprintf(stderr, "usage: quorvex-soak DATA_DIR [MATCHES [SEED]] [--computer]\n");
    return 2;
  }
  // A whole number from 1 to max, or 0.
  const auto whole = [](std::string_view s, std::uint32_t max) -> std::uint32_t {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v <= max ? v : 0;
  };
  const std::uint32_t matches = args.size() >= 2 ? whole(args[1], 100000) : 500;
  if (matches == 0) {
    std::fprintf(stderr, "quorvex-soak: MATCHES takes a whole number from 1 to 100000\n");
    return 2;
  }
  const std::uint32_t seed = args.size() == 3 ? whole(args[2], UINT32_MAX) : 20261224;
  if (seed == 0) {
    std::fprintf(stderr, "quorvex-soak: SEED takes a whole number from 1 to %u\n", UINT32_MAX);
    return 2;
  }
  return quorvex::soak(std::filesystem::path(args[0]), static_cast<int>(matches), seed, computer);
}
