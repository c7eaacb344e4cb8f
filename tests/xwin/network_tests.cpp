// Two real windows on one X server play one game over 127.0.0.1: the host's person and the
// joiner's each type at their own window, both windows end on the same screen, and either
// machine's log replays the game on the virtual machine to that screen. A host whose player
// goes away ends by itself.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_support.h"
#include "tests/xwin/child_process.h"
#include "tests/xwin/network_windows.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;

// The port the host listens on, from its "listening on 127.0.0.1:PORT".
std::string listening_port(WindowGame& host) {
  if (!said(host, "waiting for a player")) return {};
  std::smatch m;
  const std::string err = host.error_output();
  if (!std::regex_search(err, m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"))) return {};
  return m[1];
}

// The host and the joiner, each on the shared server, the joiner once the host listens.
struct TwoMachines {
  std::shared_ptr<XServer> x = std::make_shared<XServer>(kServerWidth, kServerHeight);
  std::unique_ptr<WindowGame> host, joiner;
  std::string port;

  TwoMachines(std::vector<std::string> host_arguments, std::vector<std::string> join_arguments) {
    host_arguments.insert(host_arguments.begin(), {"--host", "0"});
    host = std::make_unique<WindowGame>(GameOptions{
        .data = quick_crashes(), .arguments = std::move(host_arguments), .x_server = x});
    port = listening_port(*host);
    if (port.empty()) {
      ADD_FAILURE() << "the host said no port: " << host->error_output();
      return;
    }
    join_arguments.insert(join_arguments.begin(), {"--join", "127.0.0.1:" + port});
    joiner = std::make_unique<WindowGame>(GameOptions{
        .data = quick_crashes(), .arguments = std::move(join_arguments), .x_server = x});
  }
  // Both windows open, side by side, playing.
  bool playing(const std::string& title) {
    return joiner && side_by_side(*host, *joiner) && titled(*host, title) && titled(*joiner, title);
  }
  // A window watching the game, once it has caught up. It is not looked at, and may cover
  // the players' windows, which are not looked at while it shows.
  std::unique_ptr<WindowGame> watcher(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--watch", "127.0.0.1:" + port});
    auto w = std::make_unique<WindowGame>(
        GameOptions{.data = quick_crashes(), .arguments = std::move(arguments), .x_server = x});
    if (!w->wait_for_window() || !titled(*w, "Quorvex - watching")) {
      return nullptr;
    }
    return w;
  }
};

// A watcher following both players, a tick's delay apart, at the host's main menu.
std::unique_ptr<WindowGame> watching_the_menu(TwoMachines& m) {
  if (!m.playing("Quorvex - online, delay 1 tick") || !m.host->reach_main_menu()) return nullptr;
  return m.watcher();
}

TEST(NetworkWindows, TwoWindowsPlayOneGameThatEitherLogReplays) {
  // Each game starts in its own directory, where its log goes.
  TwoMachines m({"--delay", "2", "--record", ".", "--final-shot", "final.raw"},
                {"--record", ".", "--final-shot", "final.raw"});
  ASSERT_TRUE(m.joiner);
  // The host's title told its wait before the joiner came.
  EXPECT_NE(m.host->error_output().find("waiting for a player"), std::string::npos);
  ASSERT_TRUE(m.playing("Quorvex - online, delay 2 ticks"));
  WindowGame& host = *m.host;
  WindowGame& joiner = *m.joiner;
  // The joiner says so on stderr too, without --verbose.
  EXPECT_NE(
      joiner.error_output().find("quorvex: online with 127.0.0.1:" + m.port + ", delay 2 ticks\n"),
      std::string::npos)
      << joiner.error_output();

  // The menus take keys from both machines.
  ASSERT_TRUE(play_a_match(host, joiner, joiner));
  // After the match, the joiner leaves through the main menu; both see the closing screen.
  ASSERT_TRUE(joiner.type({"Up", "Return"}));
  const auto closing = [](const GameScreen& s) { return s.shows(testing::closing_colour); };
  // Its blue ground is no colour of the fixture's palette.
  const auto closing_text = [](const GameScreen& s) { return s.shows(-1); };
  ASSERT_TRUE(host.wait_skipping(closing_text, closing, "space", "the closing text screen", 20s));
  ASSERT_TRUE(joiner.wait_for(closing_text, "the closing text screen at the joiner"));
  for (WindowGame* g : {&host, &joiner}) {
    const Ending end = g->close_window();
    ASSERT_TRUE(end.status);
    EXPECT_EQ(*end.status, 0) << g->error_output();
  }

  const std::string screen = read_file(host.directory() / "final.raw");
  ASSERT_FALSE(screen.empty());
  EXPECT_TRUE(read_file(joiner.directory() / "final.raw") == screen)
      << "the two windows ended on different screens";
  for (WindowGame* g : {&host, &joiner}) expect_log_replays_to(*g, screen);
}

// The frames a window has shown, from its --frame-count-file.
long frames_shown(WindowGame& game) {
  const std::string count = read_file(game.directory() / "frames");
  return count.empty() ? -1 : std::stol(count);
}

// Through the tests' relay at 100 ms there and back, with a delay of 4 ticks: a press in
// the joiner's window turns its worm on its own screen within 2 frames, where the game
// itself enters it 4 ticks later.
TEST(NetworkWindows, APressTurnsTheJoinersOwnWormOnItsScreenWithinTwoFrames) {
  const auto x = std::make_shared<XServer>(kServerWidth, kServerHeight);
  WindowGame host(GameOptions{
      .data = long_duel(), .arguments = {"--host", "0", "--delay", "4"}, .x_server = x});
  const std::string port = listening_port(host);
  ASSERT_FALSE(port.empty()) << host.error_output();
  net::test::Relay relay(static_cast<std::uint16_t>(std::stoi(port)), {50, 0, 0, 0});
  WindowGame joiner(GameOptions{.data = long_duel(),
                                .arguments = {"--join", "127.0.0.1:" + std::to_string(relay.port()),
                                              "--frame-count-file", "frames", "--verbose"},
                                .x_server = x});
  ASSERT_TRUE(side_by_side(host, joiner));
  ASSERT_TRUE(titled(joiner, "Quorvex - online, delay 4 ticks"));
  ASSERT_TRUE(host.reach_main_menu());
  ASSERT_TRUE(host.type({"Return"}));
  ASSERT_TRUE(joiner.wait_for(level_menu_showing, "the level menu at the joiner"));
  ASSERT_TRUE(joiner.type({"Return"}));
  ASSERT_TRUE(joiner.wait_for(both_worms_moving, "both worms moving at the joiner"));
  std::this_thread::sleep_for(300ms);

  // Worm 2 runs left along row 150: Left turns it down-left, below the row. The screen is
  // read where no edge of row 150's line can be taken for it: row 153, which the worm
  // reaches two frames after the frame it turns in.
  const int colour2 = static_cast<int>(testing::FixtureLevel{}.colour2);
  const auto turned = [&](const GameScreen& s) { return s.count(colour2, 153, 199) > 0; };
  constexpr long kFramesToRow153 = 2;
  const auto before = joiner.look();
  ASSERT_TRUE(before);
  ASSERT_FALSE(turned(*before));
  ASSERT_TRUE(joiner.type({"Left"}));
  const long typed = frames_shown(joiner);
  ASSERT_GE(typed, 0);
  // The frame that showed the turn came after the last look that did not see it began: the
  // count read before that look, plus one, however long reading the screen takes.
  long shown = -1, before_look = typed;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (shown < 0 && std::chrono::steady_clock::now() < deadline) {
    const long frames = frames_shown(joiner);
    if (const auto s = joiner.look(); s && turned(*s)) {
      shown = before_look + 1;
    } else {
      before_look = frames;
    }
  }
  ASSERT_GE(shown, 0) << "the worm never turned: " << joiner.error_output();
  EXPECT_LE(shown - kFramesToRow153 - typed, 2) << "frames from the press to the turn shown";
  ASSERT_EQ(joiner.close_window(5s).status, std::optional<int>(0)) << joiner.error_output();
  EXPECT_NE(joiner.error_output().find("quorvex: the picture ran ahead on a guess of the other "
                                       "player's keys in "),
            std::string::npos)
      << joiner.error_output();
}

// A joiner that stops sending (a stopped process) holds the host's game back: its title says
// so, the game's screen does not, and both go on when the joiner does.
TEST(NetworkWindows, AHostHeldBackByTheOtherMachineSaysSoInItsTitleAndGoesOn) {
  TwoMachines m({"--delay", "1"}, {});
  ASSERT_TRUE(m.playing("Quorvex - online, delay 1 tick"));
  ASSERT_TRUE(m.host->reach_main_menu());
  m.joiner->process().send_signal(SIGSTOP);
  const bool held = titled(*m.host, "Quorvex - waiting for the other player");
  const auto screen = m.host->look();
  m.joiner->process().send_signal(SIGCONT);
  ASSERT_TRUE(held);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(main_menu_showing(*screen));
  ASSERT_TRUE(titled(*m.host, "Quorvex - online, delay 1 tick"));
  // The game goes on at both: a key at the host moves both menus.
  ASSERT_TRUE(m.host->type({"Return"}));
  EXPECT_TRUE(m.joiner->wait_for(level_menu_showing, "the level menu at the joiner"));
}

struct LeavingCase {
  const char* what;
  int signal;
  const char* message;  // the host's last words
};

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.what; }

class HostLeftAlone : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(HostLeftAlone, EndsByItselfWithStatusZeroSayingWhy) {
  TwoMachines m({"--delay", "1"}, {});
  ASSERT_TRUE(m.playing("Quorvex - online, delay 1 tick"));
  ASSERT_TRUE(m.host->reach_main_menu());
  m.joiner->process().send_signal(GetParam().signal);
  // The link is lost after 4 s of silence; the window stays a moment to say so.
  const Ending end = m.host->wait_for_end(15s);
  ASSERT_TRUE(end.status) << "the host did not end";
  EXPECT_EQ(*end.status, 0);
  EXPECT_NE(m.host->error_output().find(std::string("quorvex: ") + GetParam().message + "\n"),
            std::string::npos)
      << m.host->error_output();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostLeftAlone,
                         ::testing::Values(LeavingCase{"closed", SIGTERM, "the other player left"},
                                           LeavingCase{"killed", SIGKILL,
                                                       "the connection was lost"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Watchers who come in the middle of a round, one in a window and one on the virtual
// machine, catch up and end with the players, on their screen.
TEST(NetworkWindows, WatchersWhoJoinMidMatchEndOnThePlayersScreen) {
  TwoMachines m({"--delay", "1", "--final-shot", "final.raw", "--record", "."}, {});
  ASSERT_TRUE(m.playing("Quorvex - online, delay 1 tick"));
  ASSERT_TRUE(m.host->reach_main_menu());
  ASSERT_TRUE(start_the_match(*m.host, *m.joiner));

  ToolWatcher tool_watcher(*m.host, {"--watch", "127.0.0.1:" + m.port});
  const auto watcher = m.watcher({"--final-shot", "final.raw", "--record", "."});
  ASSERT_TRUE(watcher);
  // Its keys reach no game.
  ASSERT_TRUE(watcher->type({"Return", "a", "Left"}));
  ASSERT_EQ(m.host->close_window(5s).status, std::optional<int>(0)) << m.host->error_output();
  const Ending end = watcher->wait_for_end(10s);
  ASSERT_TRUE(end.status);
  EXPECT_EQ(*end.status, 0) << watcher->error_output();
  EXPECT_NE(watcher->error_output().find("quorvex: the game ended\n"), std::string::npos)
      << watcher->error_output();
  EXPECT_EQ(tool_watcher.wait_for_exit(10s), std::optional<int>(0)) << tool_watcher.error_output();

  const std::string screen = read_file(m.host->directory() / "final.raw");
  ASSERT_FALSE(screen.empty());
  EXPECT_TRUE(read_file(watcher->directory() / "final.raw") == screen)
      << "the window watcher ended on another screen";
  EXPECT_TRUE(tool_watcher.final_screen() == screen)
      << "the tool's watcher ended on another screen";
  // The whole game, the rounds before it came in and the end, input for input.
  const std::string log = read_file(the_log(m.host->directory()));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(read_file(the_log(watcher->directory())), log);
}

// A watcher held back by the host (a stopped process) says so in its title, and follows
// again when the host goes on.
TEST(NetworkWindows, AWatcherHeldBackByTheHostSaysSoInItsTitleAndGoesOn) {
  TwoMachines m({"--delay", "1"}, {});
  const auto watcher = watching_the_menu(m);
  ASSERT_TRUE(watcher);
  m.host->process().send_signal(SIGSTOP);
  const bool held = titled(*watcher, "Quorvex - watching, waiting for the host");
  m.host->process().send_signal(SIGCONT);
  ASSERT_TRUE(held);
  EXPECT_TRUE(titled(*watcher, "Quorvex - watching"));
}

// A watcher whose data differs from the host's is refused before any game shows, and says
// which file; the host waits on for its player.
TEST(NetworkWindows, AWatcherWithOtherDataEndsWithStatusOneSayingWhichFile) {
  const auto x = std::make_shared<XServer>(kServerWidth, kServerHeight);
  WindowGame host(
      GameOptions{.data = quick_crashes(), .arguments = {"--host", "0"}, .x_server = x});
  const std::string port = listening_port(host);
  ASSERT_FALSE(port.empty()) << host.error_output();
  WindowGame watcher(GameOptions{
      .data = long_duel(), .arguments = {"--watch", "127.0.0.1:" + port}, .x_server = x});
  const Ending end = watcher.wait_for_end(15s);
  ASSERT_TRUE(end.status) << "the watcher did not end";
  EXPECT_EQ(*end.status, 1);
  EXPECT_TRUE(
      std::regex_search(watcher.error_output(),
                        std::regex("quorvex: data file [^ ]+ differs on the other machine\n")))
      << watcher.error_output();
  EXPECT_TRUE(host.process().running()) << host.error_output();
}

struct WatcherEndCase {
  const char* what;
  bool escape;  // else the window's close
};

void PrintTo(const WatcherEndCase& c, std::ostream* os) { *os << c.what; }

class WatcherLeaves : public ::testing::TestWithParam<WatcherEndCase> {};

TEST_P(WatcherLeaves, WithStatusZeroAndThePlayersPlayOn) {
  TwoMachines m({"--delay", "1"}, {});
  const auto watcher = watching_the_menu(m);
  ASSERT_TRUE(watcher);
  Ending end;
  if (GetParam().escape) {
    ASSERT_TRUE(watcher->type({"Escape"}));
    end = watcher->wait_for_end(5s);
  } else {
    end = watcher->close_window(5s);
  }
  ASSERT_TRUE(end.status) << "the watcher did not end";
  EXPECT_EQ(*end.status, 0) << watcher->error_output();
  EXPECT_EQ(watcher->error_output().find("the game ended"), std::string::npos);
  // The game goes on: a key at the host moves both menus.
  ASSERT_TRUE(m.host->type({"Return"}));
  EXPECT_TRUE(m.joiner->wait_for(level_menu_showing, "the level menu at the joiner"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WatcherLeaves,
                         ::testing::Values(WatcherEndCase{"escape", true},
                                           WatcherEndCase{"close", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quorvex::xwin
