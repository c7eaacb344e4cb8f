#pragma once
// What the window tests of network games share: the X server the machines' windows stand on
// side by side, waits on a window's stderr and title, the quick match they play through the
// menus, a watcher on the virtual machine, and the checks that a game ended on one screen.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixture_data.h"
#include "tests/xwin/child_process.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {

// Side by side: shots read the screen, where a window on top would hide the other.
constexpr int kServerWidth = 1920, kServerHeight = 768;

// Until stderr holds the text.
bool said(WindowGame& game, const std::string& text,
          std::chrono::milliseconds limit = std::chrono::seconds(10));

// Until the window's title is this; a failure names the title it stayed.
bool titled(WindowGame& game, const std::string& title);
// Until each window's title has been this, looking at them all at once: a title that shows a
// moment before its window closes is seen on each.
bool all_titled(const std::vector<WindowGame*>& games, const std::string& title);

// Worm 1 starts two pixels from the left border, heading for it: the match is over after
// three rounds, in about five seconds.
testing::FixtureOptions quick_crashes();

// The game log a game recorded into its directory (--record .), or "" when there is none.
std::string the_log(const std::filesystem::path& dir);

// Both windows placed side by side (the host's on the left).
bool side_by_side(WindowGame& host, WindowGame& joiner);

// From the host's main menu into the fixture's level: the host chooses the first item, the
// joiner the level, and both worms move at the host.
bool start_the_match(WindowGame& host, WindowGame& joiner);

// A whole match from the host's start-up: both at the main menu, the match started, each
// person turning their own worm with either hand's keys, and both back at the main menu after
// it, `skipping`'s person pressing Space through the boxes (either machine's keys serve).
bool play_a_match(WindowGame& host, WindowGame& joiner, WindowGame& skipping);

// quorvex-tool run watching a network game on the virtual machine, in a directory of its own
// below the game's, where it leaves final.raw and its stderr.
class ToolWatcher {
 public:
  ToolWatcher(const WindowGame& beside, std::vector<std::string> watch_arguments);
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    return process_->wait_for_exit(limit);
  }
  std::string error_output() const;
  std::string final_screen() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> process_;
};

// The game's log, played on the virtual machine, ends on `screen`, saying nothing.
void expect_log_replays_to(WindowGame& game, const std::string& screen);

}  // namespace quorvex::xwin
