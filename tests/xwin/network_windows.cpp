/*
 * Drives the windows of a network game from outside and judges them by what they leave to see:
 * stderr, titles, screens and files. The waits on stderr and titles poll every 10 ms up to a
 * deadline, and give up early once a process they wait on has ended. The match helpers chain their
 * steps with &&, so the first step that fails skips the rest and the whole returns false. The
 * watcher and the replay check work through files in a game's directory, which the callers then
 * compare byte for byte.
 */
#include "tests/xwin/network_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quorvex::xwin {

using namespace std::chrono_literals;

bool said(WindowGame& game, const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (game.error_output().find(text) != std::string::npos) return true;
    if (!game.process().running()) break;
    std::this_thread::sleep_for(10ms);
  }
  // One more look, since the process may have written the text and ended between the search above
  // and the check that it runs.
  return game.error_output().find(text) != std::string::npos;
}

bool titled(WindowGame& game, const std::string& title) { return all_titled({&game}, title); }

bool all_titled(const std::vector<WindowGame*>& games, const std::string& title) {
  std::vector<WindowGame*> left = games;
  // One deadline for the whole list: ten seconds in all, not for each window.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(left, [&](WindowGame* g) { return g->title() == title; });
    // One ended process stops the wait for all that are left, and each of those is then reported
    // below.
    if (std::any_of(left.begin(), left.end(),
                    [](WindowGame* g) { return !g->process().running(); }))
      break;
    std::this_thread::sleep_for(10ms);
  }
  for (WindowGame* g : left) {
    ADD_FAILURE() << "the title stayed \"" << g->title() << "\", not \"" << title
                  << "\"; stderr: " << g->error_output();
  }
  return left.empty();
}

testing::FixtureOptions quick_crashes() {
  testing::FixtureOptions data = long_duel();
  data.levels[0].start_x1 = 2;
  return data;
}

// Takes the first .qlog in directory order, which is unspecified, so a directory should hold no
// more than one.
std::string the_log(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".qlog") return entry.path().string();
  }
  return {};
}

bool side_by_side(WindowGame& host, WindowGame& joiner) {
  // Both windows must be open before either is moved; the joiner's left edge goes to 1920 / 2 =
  // 960.
  return host.wait_for_window() && joiner.wait_for_window() && host.move(0, 0) &&
         joiner.move(kServerWidth / 2, 0);
}

bool start_the_match(WindowGame& host, WindowGame& joiner) {
  return host.type({"Return"}) &&
         joiner.wait_for(level_menu_showing, "the level menu at the joiner") &&
         joiner.type({"Return"}) &&
         host.wait_for(both_worms_moving, "both worms moving at the host");
}

bool play_a_match(WindowGame& host, WindowGame& joiner, WindowGame& skipping) {
  // Compared by address, so `skipping` must be one of the two objects themselves.
  WindowGame& other = &skipping == &host ? joiner : host;
  return host.reach_main_menu() &&
         joiner.wait_for(main_menu_showing, "the main menu at the joiner") &&
         start_the_match(host, joiner) && host.type({"Right", "d"}) && joiner.type({"a", "Left"}) &&
         skipping.wait_skipping(main_menu_showing, game_over_box_showing, "space",
                                "the main menu after the match", 30s) &&
         other.wait_for(main_menu_showing, "the main menu after the match at the other");
}

ToolWatcher::ToolWatcher(const WindowGame& beside, std::vector<std::string> watch_arguments)
    : dir_(beside.directory() / "tool-watcher") {
  // Made before the process starts, which runs in it and has its stderr there; the relative
  // final.raw lands there too.
  std::filesystem::create_directory(dir_);
  ChildOptions tool;
  tool.argv = {QUORVEX_TOOL_PATH, "run",      "--dir", (beside.directory() / "data").string(),
               "--final-shot",    "final.raw"};
  tool.argv.insert(tool.argv.end(), watch_arguments.begin(), watch_arguments.end());
  tool.directory = dir_.string();
  tool.stderr_path = (dir_ / "stderr").string();
  process_ = std::make_unique<ChildProcess>(tool);
}

std::string ToolWatcher::error_output() const { return read_file(dir_ / "stderr"); }

std::string ToolWatcher::final_screen() const { return read_file(dir_ / "final.raw"); }

void expect_log_replays_to(WindowGame& game, const std::string& screen) {
  const std::string log = the_log(game.directory());
  // A failed ASSERT returns from this function only; the caller goes on.
  ASSERT_FALSE(log.empty()) << "no log in " << game.directory();
  const LogRun run = run_log_on_virtual_machine(game.directory(), log);
  ASSERT_TRUE(run.status) << "the replay of " << log << " did not end";
  // Nothing said: the replay ended at the logged tick with the logged status.
  EXPECT_EQ(*run.status, 0);
  EXPECT_EQ(run.error_output, "");
  // Compared inside EXPECT_TRUE so that a mismatch does not print the raw screens.
  EXPECT_TRUE(run.screen == screen)
      << "the log in " << game.directory() << " replays to another screen";
}

}  // namespace quorvex::xwin
