#include "tests/xwin/window_game.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "devices/video/rgb666.h"

namespace quorvex::xwin {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The window fills a 960 x 768 screen at 4:3 (960 x 720): every game pixel is three window
// pixels wide and 3.6 tall, so the inside of each is its exact colour.
constexpr int kScreenWidth = 960, kScreenHeight = 768;

// The colour indices the fixture's screens use: the six pictures, the level's field and its
// corner, the trails, the menus' boxes and items, and the text colour of the match's boxes.
constexpr std::array<int, 15> kKnownIndices = {0,  1,  2,   3,   4,   5,   6,  7,
                                               40, 44, 143, 220, 222, 246, 255};
// Farther than this (summed over red, green and blue) from every known colour: none of them.
constexpr int kMaxDistance = 12;

int nearest_index(const std::uint8_t* rgb) {
  int best = -1, best_distance = INT_MAX;
  for (const int index : kKnownIndices) {
    const Rgb666 c = testing::fixture_colour(index);
    const int distance = std::abs(rgb[0] - to_8_bits(c.red)) +
                         std::abs(rgb[1] - to_8_bits(c.green)) +
                         std::abs(rgb[2] - to_8_bits(c.blue));
    if (distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best_distance <= kMaxDistance ? best : -1;
}

std::string test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info == nullptr ? "xwin" : std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

GameScreen::GameScreen(Screenshot shot) : shot_(std::move(shot)) {
  // The picture's place in the window: the largest 4:3 rectangle, centred.
  const int w = shot_.width, h = shot_.height;
  const int content_w = std::min(w, h * 4 / 3);
  const int content_h = content_w * 3 / 4;
  const int left = (w - content_w) / 2, top = (h - content_h) / 2;
  if (content_w <= 0 || content_h <= 0) return;
  for (int y = top; y < top + content_h; y += 2) {
    const int row = (y - top) * 200 / content_h;
    for (int x = left; x < left + content_w; x += 2) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                              static_cast<std::size_t>(x)) *
                             3;
      rows_.push_back(row);
      indices_.push_back(nearest_index(&shot_.rgb[at]));
    }
  }
  samples_ = static_cast<int>(indices_.size());
}

int GameScreen::count(int index, int y0, int y1) const {
  int n = 0;
  for (std::size_t i = 0; i < indices_.size(); ++i) {
    n += indices_[i] == index && rows_[i] >= y0 && rows_[i] <= y1;
  }
  return n;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

LogRun run_log_on_virtual_machine(const std::filesystem::path& dir,
                                  const std::filesystem::path& log) {
  ChildOptions tool;
  tool.argv = {QUORVEX_TOOL_PATH, "run",        "--dir",        (dir / "data").string(),
               "--script",        log.string(), "--final-shot", "virtual.raw"};
  tool.directory = dir.string();
  tool.stderr_path = (dir / "tool-stderr").string();
  ChildProcess vm(tool);
  LogRun run;
  run.status = vm.wait_for_exit(30s);
  run.error_output = read_file(dir / "tool-stderr");
  run.screen = read_file(dir / "virtual.raw");
  return run;
}

testing::FixtureOptions long_duel() {
  testing::FixtureOptions data;
  data.levels[0].start_x1 = 300;
  data.levels[0].start_x2 = 300;
  return data;
}

// A box's frame of block characters in its colour covers thousands of samples; a few hundred
// tell it from stray edge pixels.
constexpr int kBoxSamples = 500;

bool main_menu_showing(const GameScreen& s) {
  return s.shows(testing::title_colour) && s.count(220, 104, 143) > kBoxSamples &&
         s.count(222, 112, 135) > 50 && s.count(143) < kBoxSamples;
}

bool level_menu_showing(const GameScreen& s) { return s.count(143, 80, 103) > kBoxSamples; }

bool both_worms_moving(const GameScreen& s) {
  const testing::FixtureLevel level;
  return s.count(static_cast<int>(level.colour1)) > 5 &&
         s.count(static_cast<int>(level.colour2)) > 5;
}

bool crash_box_showing(const GameScreen& s) { return s.count(255, 72, 95) > kBoxSamples; }

bool game_over_box_showing(const GameScreen& s) {
  return crash_box_showing(s) && s.count(255, 104, 135) > kBoxSamples;
}

WindowGame::WindowGame(const GameOptions& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-xwin-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  const std::filesystem::path data = dir_ / "data";
  std::filesystem::create_directory(data);
  testing::write_fixture_data(data, options.data);
  if (options.spoil) options.spoil(data);

  shared_ = options.x_server != nullptr;
  x_ = shared_ ? options.x_server : std::make_shared<XServer>(kScreenWidth, kScreenHeight);
  if (options.window_manager) x_->start_window_manager();
  title_ = options.title;
  ChildOptions game;
  game.argv = {options.binary, "--data", data.string(), "--melt-rate", options.melt_rate};
  game.argv.insert(game.argv.end(), options.arguments.begin(), options.arguments.end());
  // The X display alone, as on a desktop: no driver chosen for SDL, no Wayland beside it.
  game.environment = {{"DISPLAY", x_->name()},
                      {"SDL_VIDEODRIVER", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt}};
#if defined(QUORVEX_GAME_SANITIZED)
  // Under a sanitizer the game's own faults are ours to see, the GL driver's are not. The
  // driver that SDL loads to see whether a GPU draws starts threads of its own, which race
  // in ThreadSanitizer's eyes as it is unloaded, and leaks a little after its unloading,
  // where the leak check cannot name it: the window surface, which needs no GL, draws instead.
  game.argv.insert(game.argv.end(), {"--renderer", "surface"});
#endif
#if defined(QUORVEX_GAME_LEAK_CHECKED)
  game.environment.emplace_back("LSAN_OPTIONS",
                                "suppressions=" QUORVEX_LSAN_SUPPRESSIONS ":print_suppressions=0");
#endif
  game.environment.insert(game.environment.end(), options.environment.begin(),
                          options.environment.end());
  game.directory = dir_.string();
  game.terminal = options.terminal;
  if (!options.terminal) game.stdout_path = (dir_ / "stdout").string();
  game.stderr_path = (dir_ / "stderr").string();
  game_ = std::make_unique<ChildProcess>(game);
}

WindowGame::~WindowGame() {
  game_.reset();
  x_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool WindowGame::wait_for_window(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (!window_ && SteadyClock::now() < deadline && game_->running()) {
    window_ = x_->find_window(title_, shared_ ? game_->pid() : 0);
    if (!window_) std::this_thread::sleep_for(5ms);
  }
  return window_.has_value();
}

std::optional<GameScreen> WindowGame::look() {
  std::optional<GameScreen> screen;
  with_window([&](XWindowId w) {
    if (std::optional<Screenshot> shot = x_->shoot(w)) screen.emplace(std::move(*shot));
    return screen.has_value();
  });
  return screen;
}

std::optional<GameScreen> WindowGame::wait_for(const std::function<bool(const GameScreen&)>& wanted,
                                               const std::string& what,
                                               std::chrono::milliseconds limit) {
  return wait_skipping(wanted, nullptr, "", what, limit);
}

std::optional<GameScreen> WindowGame::wait_skipping(
    const std::function<bool(const GameScreen&)>& wanted,
    const std::function<bool(const GameScreen&)>& skip, const std::string& key,
    const std::string& what, std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  std::optional<GameScreen> last;
  auto skipped_at = SteadyClock::time_point{};
  while (SteadyClock::now() < deadline && game_->running()) {
    last = look();
    if (last && wanted(*last)) return last;
    if (last && skip && skip(*last) && SteadyClock::now() - skipped_at > 400ms) {
      type({key});
      skipped_at = SteadyClock::now();
    }
    std::this_thread::sleep_for(10ms);
  }
  const std::string kept = test_name() + ".ppm";
  if (last) write_ppm(last->shot(), kept);
  ADD_FAILURE() << "the window did not show " << what << " in time"
                << (game_->running() ? "" : " (the program ended)")
                << (last ? "; its last look is in " + kept : "; no screenshot")
                << "; stderr: " << error_output();
  return std::nullopt;
}

std::optional<GameScreen> WindowGame::reach_main_menu() {
  // A key ends the logo's and the title's skippable waits; in the menu it only redraws.
  return wait_skipping(
      main_menu_showing,
      [](const GameScreen& s) {
        return s.shows(testing::logo_colour) || s.shows(testing::title_colour);
      },
      "space", "the main menu");
}

// The window may have been made anew since it was found: then it is found again.
bool WindowGame::with_window(const std::function<bool(XWindowId)>& action) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!window_ && !wait_for_window()) return false;
    if (action(*window_)) return true;
    window_.reset();
  }
  return false;
}

std::string WindowGame::title() {
  std::string title;
  with_window([&](XWindowId w) {
    title = x_->window_title(w);
    return true;
  });
  return title;
}

bool WindowGame::type(const std::vector<std::string>& keys) {
  return with_window([&](XWindowId w) { return x_->type_keys(w, keys); });
}

bool WindowGame::hold_key(const std::string& key, bool down) { return x_->hold_key(key, down); }

bool WindowGame::resize(int width, int height) {
  return with_window([&](XWindowId w) { return x_->resize(w, width, height); });
}

bool WindowGame::move(int x, int y) {
  return with_window([&](XWindowId w) { return x_->move(w, x, y); });
}
std::optional<Geometry> WindowGame::geometry() {
  std::optional<Geometry> g;
  with_window([&](XWindowId w) {
    g = x_->geometry(w);
    return g.has_value();
  });
  return g;
}

Ending WindowGame::close_window(std::chrono::milliseconds limit) {
  auto sent = std::chrono::steady_clock::time_point{};
  if (!with_window([&](XWindowId w) {
        sent = SteadyClock::now();
        return x_->request_close(w);
      })) {
    ADD_FAILURE() << "the window took no close request";
    return {};
  }
  Ending end;
  end.status = game_->wait_for_exit(limit);
  end.after = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sent);
  return end;
}

Ending WindowGame::signal(int number, std::chrono::milliseconds limit) {
  const auto sent = SteadyClock::now();
  game_->send_signal(number);
  Ending end;
  end.status = game_->wait_for_exit(limit);
  end.after = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sent);
  return end;
}

Ending WindowGame::wait_for_end(std::chrono::milliseconds limit) {
  const auto from = SteadyClock::now();
  Ending end;
  end.status = game_->wait_for_exit(limit);
  end.after = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - from);
  return end;
}

std::string WindowGame::error_output() const { return read_file(dir_ / "stderr"); }

}  // namespace quorvex::xwin
