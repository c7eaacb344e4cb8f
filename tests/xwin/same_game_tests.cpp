// The window and the virtual machine play the same game for the same keys: a game played in
// the window under Xvfb, its start time and the tick each key entered at read from --verbose,
// then the same keys at the same ticks run by quorvex-tool, ending on the same screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/xwin/child_process.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;

// A key as --verbose writes it ("0d", "00 4b") in the names scripts use.
std::string script_name(const std::string& hex) {
  static const std::vector<std::pair<std::string, std::string>> named = {
      {"0d", "Enter"}, {"1b", "Esc"},   {"20", "Space"},   {"23", "Hash"},    {"08", "Backspace"},
      {"09", "Tab"},   {"00 48", "Up"}, {"00 50", "Down"}, {"00 4b", "Left"}, {"00 4d", "Right"}};
  for (const auto& [code, name] : named) {
    if (hex == code) return name;
  }
  if (hex.size() == 2) return std::string(1, static_cast<char>(std::stoi(hex, nullptr, 16)));
  return {};
}

struct WindowRun {
  std::string start_time;  // HH:MM:SS.CC
  std::string melt_rate;
  std::string script;  // the keys and the close at their ticks
  int inputs = 0;
};

// The script of what entered the game, from the game's --verbose lines.
WindowRun read_verbose(const std::string& err) {
  WindowRun run;
  std::smatch m;
  const std::regex start("quorvex: the clock starts at ([0-9:.]+), melts at ([0-9.]+) steps");
  if (std::regex_search(err, m, start)) run.start_time = m[1], run.melt_rate = m[2];
  const std::regex input("quorvex: tick ([0-9]+): (key-down|close|key ([0-9a-f ]+))\n");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), input); it != std::sregex_iterator();
       ++it) {
    const std::smatch& line = *it;
    const std::string what = line[2];
    std::string event;
    if (what == "close") {
      event = "close";
    } else if (what == "key-down") {
      event = "key Shift";
    } else {
      const std::string name = script_name(line[3]);
      if (name.empty()) ADD_FAILURE() << "a key the test has no name for: " << line[3];
      event = "key " + name;
    }
    run.script += std::string(line[1]) + " " + event + "\n";
    ++run.inputs;
  }
  return run;
}

// Replays what entered the window's game, as its --verbose lines tell, through quorvex-tool
// run and compares the screens both ended on (the window's in window.raw).
void expect_the_same_game_on_the_virtual_machine(WindowGame& game, int at_least_inputs) {
  const WindowRun run = read_verbose(game.error_output());
  ASSERT_FALSE(run.start_time.empty()) << game.error_output();
  EXPECT_GE(run.inputs, at_least_inputs) << game.error_output();
  const std::filesystem::path dir = game.directory();
  { std::ofstream(dir / "keys.txt") << run.script; }
  ChildOptions tool;
  tool.argv = {QUORVEX_TOOL_PATH, "run",         "--dir",        (dir / "data").string(),
               "--script",        "keys.txt",    "--time",       run.start_time,
               "--melt-rate",     run.melt_rate, "--final-shot", "virtual.raw"};
  tool.directory = dir.string();
  tool.stderr_path = (dir / "tool-stderr").string();
  ChildProcess vm(tool);
  const std::optional<int> status = vm.wait_for_exit(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << read_file(dir / "tool-stderr");
  const std::string window = read_file(dir / "window.raw");
  const std::string virtual_screen = read_file(dir / "virtual.raw");
  ASSERT_EQ(window.size(), 64000u + 768u);
  ASSERT_EQ(virtual_screen.size(), window.size());
  std::size_t first = 0;
  while (first < window.size() && window[first] == virtual_screen[first]) ++first;
  EXPECT_EQ(first, window.size()) << "first difference at byte " << first << " (x " << first % 320
                                  << ", y " << first / 320 << "); keys:\n"
                                  << run.script;
}

TEST(SameGame, TheWindowAndTheVirtualMachineEndOnTheSameScreenForTheSameKeys) {
  // A paced melt, so that keys typed into it enter while it runs, as in the game.
  WindowGame game({.melt_rate = "400", .arguments = {"--verbose", "--final-shot", "window.raw"}});
  // Keys in the logo's and the title's busy waits.
  ASSERT_TRUE(game.reach_main_menu());
  ASSERT_TRUE(game.type({"Return"}));
  ASSERT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
  // Enter starts the level's melt; the keys after it land in the melt, which reads and drops
  // them, or in the round's first frames.
  ASSERT_TRUE(game.type({"Return", "d", "Left"}));
  ASSERT_TRUE(game.wait_for(both_worms_moving, "both worms moving"));
  ASSERT_TRUE(game.type({"a", "Right", "d"}));
  // The crash box waits, reading keys, before the next round.
  game.wait_for(crash_box_showing, "a crash", 20s);
  ASSERT_TRUE(game.type({"a", "space"}));
  std::this_thread::sleep_for(700ms);
  const Ending end = game.close_window();
  ASSERT_TRUE(end.status);
  EXPECT_EQ(*end.status, 0);

  expect_the_same_game_on_the_virtual_machine(game, 9);
}

// The computer's presses are in the log like the person's: the log alone replays the game,
// with no computer on the virtual machine. The person plays worm 1 with the arrows as well.
TEST(SameGame, AGameAgainstTheComputerReplaysFromItsLogAlone) {
  WindowGame game({.melt_rate = "400",
                   .arguments = {"--verbose", "--final-shot", "window.raw", "--computer", "2",
                                 "--skill", "hard"}});
  ASSERT_TRUE(game.reach_main_menu());
  ASSERT_TRUE(game.type({"Return"}));
  ASSERT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
  ASSERT_TRUE(game.type({"Return"}));
  ASSERT_TRUE(game.wait_for(both_worms_moving, "both worms moving"));
  ASSERT_TRUE(game.type({"Right", "Right"}));
  game.wait_for(crash_box_showing, "a crash", 20s);
  std::this_thread::sleep_for(700ms);
  const Ending end = game.close_window();
  ASSERT_TRUE(end.status);
  EXPECT_EQ(*end.status, 0);
  const std::string log = game.error_output();
  // The arrows came in as player 1's D; worm 2's keys came from the computer, turning it
  // away from the wall the fixture's worms run into.
  EXPECT_NE(log.find(": key 44\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": key 00 4"), std::string::npos) << log;
  expect_the_same_game_on_the_virtual_machine(game, 6);
}

}  // namespace
}  // namespace quorvex::xwin
