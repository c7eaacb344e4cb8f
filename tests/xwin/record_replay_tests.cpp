// A game played in the window with --record, its log run by quorvex-tool, and the same log
// shown again in the window with --replay: all three end on the same screen.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/xwin/child_process.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;

// Where two screen dumps first differ, or "" when they are the same.
std::string difference(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::size_t first = 0;
  while (first < a.size() && a[first] == b[first]) ++first;
  if (first == a.size()) return "";
  return "first difference at byte " + std::to_string(first) + " (x " +
         std::to_string(first % 320) + ", y " + std::to_string(first / 320) + ")";
}

TEST(RecordAndReplay, ARecordedGameRunsAndReplaysToTheWindowsFinalScreen) {
  std::filesystem::path log;
  std::string window_screen;
  {
    WindowGame game({.melt_rate = "400",
                     .spoil =
                         [](const std::filesystem::path& data) {
                           std::filesystem::create_directory(data.parent_path() / "logs");
                         },
                     .arguments = {"--record", "logs", "--final-shot", "window.raw"}});
    ASSERT_TRUE(game.reach_main_menu());
    ASSERT_TRUE(game.type({"Return"}));
    ASSERT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
    ASSERT_TRUE(game.type({"Return", "d", "Left"}));
    ASSERT_TRUE(game.wait_for(both_worms_moving, "both worms moving"));
    ASSERT_TRUE(game.type({"a", "Right", "d", "shift"}));
    game.wait_for(crash_box_showing, "a crash", 20s);
    ASSERT_TRUE(game.type({"a", "space"}));
    std::this_thread::sleep_for(500ms);
    const Ending end = game.close_window();
    ASSERT_TRUE(end.status);
    EXPECT_EQ(*end.status, 0);
    EXPECT_EQ(game.error_output(), "");
    const auto logs = game.directory() / "logs";
    for (const auto& e : std::filesystem::directory_iterator(logs)) log = e.path();
    ASSERT_EQ(log.extension(), ".qlog") << "the log keeps its unfinished name";
    window_screen = read_file(game.directory() / "window.raw");
    ASSERT_EQ(window_screen.size(), 64000u + 768u);
    const std::string text = read_file(log);
    EXPECT_NE(text.find("key Shift\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" end closed\n"), std::string::npos) << text;

    // The log on the virtual machine: the same game, to the same screen.
    const LogRun run = run_log_on_virtual_machine(game.directory(), log);
    ASSERT_TRUE(run.status);
    EXPECT_EQ(*run.status, 0);
    // Not even the warning that the run ended otherwise than the log.
    EXPECT_EQ(run.error_output, "");
    EXPECT_EQ(difference(window_screen, run.screen), "") << text;
    std::filesystem::copy_file(log, std::filesystem::temp_directory_path() / log.filename(),
                               std::filesystem::copy_options::overwrite_existing);
    log = std::filesystem::temp_directory_path() / log.filename();
  }

  // The log in the window again, sped up to 16 times: the keyboard does not reach the game,
  // and the replay ends where the logged window was closed.
  WindowGame replay(
      {.melt_rate = "0", .arguments = {"--replay", log.string(), "--final-shot", "replay.raw"}});
  ASSERT_TRUE(replay.wait_for_window());
  EXPECT_EQ(replay.title(), "Quorvex - replay");
  ASSERT_TRUE(replay.type({"plus", "plus", "plus", "plus", "a", "Return", "Down"}));
  const Ending end = replay.wait_for_end(60s);
  std::filesystem::remove(log);
  ASSERT_TRUE(end.status) << "the replay did not end";
  EXPECT_EQ(*end.status, 0);
  EXPECT_EQ(replay.error_output(), "");
  EXPECT_EQ(difference(window_screen, read_file(replay.directory() / "replay.raw")), "");
}

// The log takes its final name however the game ends, with the end it had.
TEST(RecordAndReplay, TheLogIsFinishedWhenASignalOrAFatalErrorEndsTheGame) {
  const auto record_into_logs = [](const std::filesystem::path& data) {
    std::filesystem::create_directory(data.parent_path() / "logs");
  };
  const auto finished_log = [](WindowGame& game) {
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(game.directory() / "logs")) {
      EXPECT_EQ(e.path().extension(), ".qlog") << e.path();
      text = read_file(e.path());
    }
    return text;
  };
  {
    WindowGame game({.spoil = record_into_logs, .arguments = {"--record", "logs"}});
    ASSERT_TRUE(game.reach_main_menu());
    const Ending end = game.signal(SIGTERM);
    ASSERT_TRUE(end.status);
    EXPECT_EQ(*end.status, 0);
    EXPECT_NE(finished_log(game).find(" end closed\n"), std::string::npos);
  }
  {
    // The level's picture is missing: a fatal error when the match starts, then the
    // report's wait for a key.
    WindowGame game({.spoil =
                         [&](const std::filesystem::path& data) {
                           record_into_logs(data);
                           std::filesystem::remove(data / "field.zpk");
                         },
                     .arguments = {"--record", "logs", "--final-shot", "window.raw"}});
    ASSERT_TRUE(game.reach_main_menu());
    ASSERT_TRUE(game.type({"Return"}));
    ASSERT_TRUE(game.wait_for(level_menu_showing, "the level menu"));
    ASSERT_TRUE(game.type({"Return"}));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(game.type({"space"}));
    const Ending end = game.wait_for_end(5s);
    ASSERT_TRUE(end.status);
    EXPECT_EQ(*end.status, 1);
    const std::string log = finished_log(game);
    const auto fatal = log.find(" end fatal ");
    ASSERT_NE(fatal, std::string::npos) << log;
    EXPECT_NE(log.find("field.zpk", fatal), std::string::npos) << "the message names the file";
    // Logged with a person at the screen, the report waited for the key the log holds: the
    // virtual machine runs it so too, to the same screen, "Hit any key" and all.
    EXPECT_NE(log.find("\ninteractive yes\n"), std::string::npos) << log;
    const std::filesystem::path dir = game.directory();
    std::filesystem::path log_file;
    for (const auto& e : std::filesystem::directory_iterator(dir / "logs")) log_file = e.path();
    ChildOptions tool;
    tool.argv = {QUORVEX_TOOL_PATH,       "run",        "--dir",
                 (dir / "data").string(), "--script",   log_file.string(),
                 "--final-shot",          "virtual.raw"};
    tool.directory = dir.string();
    tool.stderr_path = (dir / "tool-stderr").string();
    ChildProcess vm(tool);
    const std::optional<int> status = vm.wait_for_exit(30s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(difference(read_file(dir / "window.raw"), read_file(dir / "virtual.raw")), "");
    EXPECT_EQ(read_file(dir / "tool-stderr").find("this run ended"), std::string::npos)
        << read_file(dir / "tool-stderr");
  }
}

TEST(RecordAndReplay, PausedReplaysHoldTheGameAndEscEndsThem) {
  std::filesystem::path dir;
  // A log of nothing but start-up, closed a day later: the logo waits for its key.
  const auto log = std::filesystem::temp_directory_path() / "quorvex-pause-test.qlog";
  {
    std::ofstream out(log);
    out << "quorvex-log 1\nprogram " QUORVEX_VERSION
           "\nstart 12:00:00.00\nmelt-rate 0\n1600000 end closed\n";
  }
  WindowGame replay({.arguments = {"--replay", log.string()}});
  ASSERT_TRUE(replay.wait_for_window());
  ASSERT_TRUE(replay.type({"minus", "minus", "minus"}));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(replay.title(), "Quorvex - replay 1/4x");
  ASSERT_TRUE(replay.type({"space"}));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(replay.title(), "Quorvex - paused");
  ASSERT_TRUE(replay.type({"Escape"}));
  const Ending end = replay.wait_for_end(5s);
  std::filesystem::remove(log);
  ASSERT_TRUE(end.status) << "Esc did not end the paused replay";
  EXPECT_EQ(*end.status, 0);
  EXPECT_EQ(replay.error_output(), "");
}

// A log cut short (a game killed): the replay stops at its last event, the title says so, and
// only Esc or the close end it.
TEST(RecordAndReplay, AReplayThatRunsOutSaysSoAndWaitsForEsc) {
  const auto log = std::filesystem::temp_directory_path() / "quorvex-cut-test.qlog";
  {
    std::ofstream out(log);
    out << "quorvex-log 1\nprogram " QUORVEX_VERSION
           "\nstart 12:00:00.00\nmelt-rate 0\n"
           "40 key Space\n";
  }
  WindowGame replay({.arguments = {"--replay", log.string()}});
  ASSERT_TRUE(replay.wait_for_window());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (replay.title() != "Quorvex - the log ends at tick 40: Esc ends the replay" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(replay.title(), "Quorvex - the log ends at tick 40: Esc ends the replay");
  // Still there, the viewer's other keys taken as before.
  ASSERT_TRUE(replay.type({"space", "a"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(replay.process().running());
  ASSERT_TRUE(replay.type({"Escape"}));
  const Ending end = replay.wait_for_end(5s);
  std::filesystem::remove(log);
  ASSERT_TRUE(end.status) << "Esc did not end the replay that ran out";
  EXPECT_EQ(*end.status, 0);
  EXPECT_NE(replay.error_output().find("the log ends at tick 40 without an end: it was cut short"),
            std::string::npos)
      << replay.error_output();
}

// A game left through the menu ends on the closing text screen, which the window keeps until
// a key: its log says how long, and its replay shows it so long, then ends by itself.
TEST(RecordAndReplay, AReplayShowsTheClosingScreenAsLongAsTheGameDidThenEnds) {
  std::filesystem::path log;
  {
    WindowGame game({.spoil =
                         [](const std::filesystem::path& data) {
                           std::filesystem::create_directory(data.parent_path() / "logs");
                         },
                     .arguments = {"--record", "logs"}});
    ASSERT_TRUE(game.reach_main_menu());
    ASSERT_TRUE(game.type({"Up", "Return"}));
    // The five seconds of leaving and its key, then the closing text screen for a second.
    std::this_thread::sleep_for(6s);
    ASSERT_TRUE(game.type({"space"}));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(game.process().running());
    ASSERT_TRUE(game.type({"space"}));
    const Ending end = game.wait_for_end(5s);
    ASSERT_TRUE(end.status) << game.error_output();
    EXPECT_EQ(*end.status, 0);
    for (const auto& e : std::filesystem::directory_iterator(game.directory() / "logs")) {
      log = std::filesystem::temp_directory_path() / e.path().filename();
      std::filesystem::copy_file(e.path(), log, std::filesystem::copy_options::overwrite_existing);
    }
  }
  const std::string text = read_file(log);
  const auto quit = text.find(" end quit\n");
  ASSERT_NE(quit, std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(" held\n")) << text;
  WindowGame replay({.arguments = {"--replay", log.string()}});
  ASSERT_TRUE(replay.wait_for_window());
  ASSERT_TRUE(replay.type({"plus", "plus"}));
  const Ending end = replay.wait_for_end(30s);
  std::filesystem::remove(log);
  ASSERT_TRUE(end.status) << "the replay stayed on the closing screen";
  EXPECT_EQ(*end.status, 0);
  EXPECT_EQ(replay.error_output(), "");
}

TEST(RecordAndReplay, RightJumpsTenSecondsAheadAtOnce) {
  // Thirty-three seconds of start-up, logo and title, then the logged window's close.
  const auto log = std::filesystem::temp_directory_path() / "quorvex-jump-test.qlog";
  {
    std::ofstream out(log);
    out << "quorvex-log 1\nprogram " QUORVEX_VERSION
           "\nstart 12:00:00.00\nmelt-rate 0\n600 end closed\n";
  }
  WindowGame replay({.arguments = {"--replay", log.string()}});
  ASSERT_TRUE(replay.wait_for_window());
  ASSERT_TRUE(replay.type({"Right", "Right", "Right", "Right"}));
  // Forty seconds ahead: the close comes at once rather than half a minute later.
  const Ending end = replay.wait_for_end(10s);
  std::filesystem::remove(log);
  ASSERT_TRUE(end.status) << "the jumps did not reach the log's end";
  EXPECT_EQ(*end.status, 0);
  EXPECT_EQ(replay.error_output(), "");
}

}  // namespace
}  // namespace quorvex::xwin
