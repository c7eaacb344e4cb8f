// Real windows met by a code through quorvex-meet on this machine. The game speaks ENet over
// IPv4 alone, so a window given the server as [::1] reaches it by WebSocket and every game it
// plays goes through the server: a host on 127.0.0.1 and a joiner on ::1 play relayed, while
// two on 127.0.0.1 meet directly. Both ways end on one screen, and watchers who come through
// the server in the middle of the match end on the players' screen with the host's log.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/meet/meet_process.h"
#include "tests/xwin/network_windows.h"
#include "tests/xwin/window_game.h"

namespace quorvex::xwin {
namespace {

using namespace std::chrono_literals;

// Whether a socket can be bound on ::1: a machine without IPv6 on its loopback has no way to
// the server but UDP.
bool ipv6_loopback() {
  const int s = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return bound;
}

// A meeting server on the loopback addresses alone (UDP and WebSocket on 127.0.0.1,
// WebSocket on ::1), with the host's window that registered there and what joins it.
class MeetWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ipv6_loopback()) GTEST_SKIP() << "no IPv6 on the loopback (::1): no WebSocket way";
    server_ = std::make_unique<meet::test::MeetProcess>(
        std::vector<std::string>{"--bind", "127.0.0.1", "--bind", "::1", "--port", "0"});
    ASSERT_NE(server_->port(), 0) << server_->journal();
  }

  // The server as a window names it: by UDP on 127.0.0.1, by WebSocket alone on ::1.
  std::string server(bool by_websocket) const {
    const std::string port = std::to_string(server_->port());
    return by_websocket ? "[::1]:" + port : "127.0.0.1:" + port;
  }

  // The host's window on 127.0.0.1, once it has said its code.
  bool host_waits(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--host", "0", "--meet", server(false)});
    host_ = std::make_unique<WindowGame>(
        GameOptions{.data = quick_crashes(), .arguments = std::move(arguments), .x_server = x_});
    if (!said(*host_, "waiting for a player")) {
      ADD_FAILURE() << "the host did not wait: " << host_->error_output();
      return false;
    }
    std::smatch m;
    const std::string err = host_->error_output();
    if (!std::regex_search(err, m, std::regex("quorvex: code ([A-Z0-9]{4}-[A-Z0-9]{4})\n"))) {
      ADD_FAILURE() << "the host said no code: " << err;
      return false;
    }
    code_ = m[1];
    return true;
  }

  // A window that joins or watches the host's game by its code.
  std::unique_ptr<WindowGame> by_code(const std::string& option, bool by_websocket,
                                      std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {option, code_, "--meet", server(by_websocket)});
    return std::make_unique<WindowGame>(
        GameOptions{.data = quick_crashes(), .arguments = std::move(arguments), .x_server = x_});
  }

  // Both players' windows open side by side, with this title.
  bool playing(const std::string& title) {
    return side_by_side(*host_, *joiner_) && titled(*host_, title) && titled(*joiner_, title);
  }

  // The host waits, the joiner comes by its code, and both play with this title.
  bool met(std::vector<std::string> host_arguments, bool by_websocket,
           std::vector<std::string> join_arguments, const std::string& title) {
    if (!host_waits(std::move(host_arguments))) return false;
    joiner_ = by_code("--join", by_websocket, std::move(join_arguments));
    return playing(title);
  }

  // A game a tick's delay apart, at the host's main menu, when the server stops.
  bool server_stops_at_the_menu(bool relayed) {
    return met({"--delay", "1"}, relayed, {},
               relayed ? "Quorvex - online (relayed), delay 1 tick"
                       : "Quorvex - online, delay 1 tick") &&
           host_->reach_main_menu() && server_->stop() == 0;
  }

  std::shared_ptr<XServer> x_ = std::make_shared<XServer>(kServerWidth, kServerHeight);
  std::unique_ptr<meet::test::MeetProcess> server_;
  std::unique_ptr<WindowGame> host_, joiner_;
  std::string code_;
};

struct WayCase {
  const char* what;
  bool by_websocket;    // the joiner's way to the server
  const char* title;    // both players' windows'
  const char* journal;  // the server's word for the game
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.what; }

class MeetWindowsWay : public MeetWindows, public ::testing::WithParamInterface<WayCase> {};

TEST_P(MeetWindowsWay, AHostShowsItsCodeAndTheGameJoinedByItEndsOnOneScreenThatTheLogsReplay) {
  const WayCase& way = GetParam();
  // Each game starts in its own directory, where its log goes.
  ASSERT_TRUE(
      host_waits({"--delay", "2", "--record", ".", "--final-shot", "final.raw", "--verbose"}));
  // The code is in the host's title while it waits, for the person to read out.
  ASSERT_TRUE(host_->wait_for_window());
  ASSERT_TRUE(titled(*host_, "Quorvex - code " + code_ + " - waiting for a player"));

  joiner_ = by_code("--join", way.by_websocket,
                    {"--record", ".", "--final-shot", "final.raw", "--verbose"});
  ASSERT_TRUE(playing(way.title));
  WindowGame& host = *host_;
  WindowGame& joiner = *joiner_;
  EXPECT_TRUE(said(joiner, "quorvex: online with " + code_ + ", delay 2 ticks\n"))
      << joiner.error_output();
  if (way.by_websocket) {
    // Both sides of a relayed game know it: the host's own socket reached the server alone.
    for (WindowGame* g : {&host, &joiner}) {
      EXPECT_TRUE(said(*g, "quorvex: through the meeting server\n")) << g->error_output();
    }
  } else {
    EXPECT_TRUE(said(joiner, "quorvex: direct to 127.0.0.1:")) << joiner.error_output();
  }

  ASSERT_TRUE(play_a_match(host, joiner, host));
  // Back at the main menu, the host closes its window: the joiner plays on to the host's last
  // tick and ends there, hearing why.
  const Ending host_end = host.close_window(5s);
  ASSERT_TRUE(host_end.status) << "the host did not end";
  EXPECT_EQ(*host_end.status, 0) << host.error_output();
  const Ending joiner_end = joiner.wait_for_end(10s);
  ASSERT_TRUE(joiner_end.status) << "the joiner did not end: " << joiner.error_output();
  EXPECT_EQ(*joiner_end.status, 0) << joiner.error_output();
  EXPECT_TRUE(said(joiner, "quorvex: the other player left\n")) << joiner.error_output();
  // The server let the game go with its host, and went nowhere.
  EXPECT_EQ(joiner.error_output().find("went away"), std::string::npos) << joiner.error_output();

  const std::string screen = read_file(host.directory() / "final.raw");
  ASSERT_FALSE(screen.empty());
  EXPECT_TRUE(read_file(joiner.directory() / "final.raw") == screen)
      << "the two windows ended on different screens";
  for (WindowGame* g : {&host, &joiner}) expect_log_replays_to(*g, screen);
  // The server met them as it said, and holds nothing once they have gone.
  EXPECT_EQ(server_->stop(), 0);
  const std::string journal = server_->journal();
  EXPECT_NE(journal.find(way.journal), std::string::npos) << journal;
  EXPECT_NE(journal.find("'s game ended (0 games)"), std::string::npos) << journal;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MeetWindowsWay,
    ::testing::Values(WayCase{"relayed", true, "Quorvex - online (relayed), delay 2 ticks",
                              ": relayed"},
                      WayCase{"direct", false, "Quorvex - online, delay 2 ticks", ": direct"}),
    [](const auto& info) { return std::string(info.param.what); });

// Watchers who come by code over WebSocket in the middle of a relayed round, one in a window
// and one on the virtual machine, follow through the server at the game's pace and end with
// the players, on their screen.
TEST_F(MeetWindows, RelayedWatchersWhoJoinMidMatchEndOnThePlayersScreen) {
  ASSERT_TRUE(met({"--delay", "1", "--final-shot", "final.raw", "--record", "."}, true, {},
                  "Quorvex - online (relayed), delay 1 tick"));
  ASSERT_TRUE(host_->reach_main_menu());
  ASSERT_TRUE(start_the_match(*host_, *joiner_));

  ToolWatcher tool_watcher(*host_, {"--watch", code_, "--meet", server(true)});
  // It is not looked at, and may cover the players' windows, which are not looked at again.
  const auto watcher =
      by_code("--watch", true, {"--final-shot", "final.raw", "--record", ".", "--verbose"});
  ASSERT_TRUE(watcher->wait_for_window());
  // Caught up: it shows the game as it is played.
  ASSERT_TRUE(titled(*watcher, "Quorvex - watching"));
  EXPECT_TRUE(said(*watcher, "quorvex: through the meeting server\n")) << watcher->error_output();
  // Its keys reach no game.
  ASSERT_TRUE(watcher->type({"Return", "a", "Left"}));
  ASSERT_EQ(host_->close_window(5s).status, std::optional<int>(0)) << host_->error_output();
  const Ending end = watcher->wait_for_end(10s);
  ASSERT_TRUE(end.status) << "the watcher did not end: " << watcher->error_output();
  EXPECT_EQ(*end.status, 0) << watcher->error_output();
  EXPECT_TRUE(said(*watcher, "quorvex: the game ended\n")) << watcher->error_output();
  EXPECT_EQ(tool_watcher.wait_for_exit(10s), std::optional<int>(0)) << tool_watcher.error_output();
  // The server let them go with the host, and went nowhere.
  EXPECT_EQ(watcher->error_output().find("went away"), std::string::npos)
      << watcher->error_output();
  EXPECT_EQ(tool_watcher.error_output().find("went away"), std::string::npos)
      << tool_watcher.error_output();
  EXPECT_EQ(joiner_->wait_for_end(10s).status, std::optional<int>(0)) << joiner_->error_output();

  const std::string screen = read_file(host_->directory() / "final.raw");
  ASSERT_FALSE(screen.empty());
  EXPECT_TRUE(read_file(watcher->directory() / "final.raw") == screen)
      << "the window watcher ended on another screen";
  EXPECT_TRUE(tool_watcher.final_screen() == screen)
      << "the tool's watcher ended on another screen";
  // The whole game, the rounds before they came in and the end, input for input.
  const std::string log = read_file(the_log(host_->directory()));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(read_file(the_log(watcher->directory())), log);
  EXPECT_EQ(server_->stop(), 0);
  const std::string journal = server_->journal();
  EXPECT_NE(journal.find("as a watcher"), std::string::npos) << journal;
  EXPECT_NE(journal.find("'s game ended (0 games)"), std::string::npos) << journal;
}

// The server stops in the middle of a relayed game: both windows end, saying why in their
// titles and on stderr.
TEST_F(MeetWindows, ARelayedGameEndsWhenTheServerGoesSayingSo) {
  ASSERT_TRUE(server_stops_at_the_menu(true));
  EXPECT_TRUE(all_titled({host_.get(), joiner_.get()}, "Quorvex - the meeting server went away"));
  for (WindowGame* g : {host_.get(), joiner_.get()}) {
    const Ending end = g->wait_for_end(10s);
    ASSERT_TRUE(end.status) << "it did not end: " << g->error_output();
    EXPECT_EQ(*end.status, 0) << g->error_output();
    // Said once, as the game's end.
    const std::string err = g->error_output();
    const std::string line = "quorvex: the meeting server went away\n";
    const auto at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + line.size()), std::string::npos) << err;
  }
}

// The server stops in the middle of a direct game: the host, which kept its code there, says
// so, and the game goes on as it was.
TEST_F(MeetWindows, ADirectGameGoesOnWhenTheServerGoes) {
  ASSERT_TRUE(server_stops_at_the_menu(false));
  EXPECT_TRUE(said(*host_, "quorvex: the meeting server went away\n")) << host_->error_output();
  // A key at the host moves both menus; the titles stay the game's.
  ASSERT_TRUE(host_->type({"Return"}));
  EXPECT_TRUE(joiner_->wait_for(level_menu_showing, "the level menu at the joiner"));
  for (WindowGame* g : {host_.get(), joiner_.get()}) {
    EXPECT_EQ(g->title(), "Quorvex - online, delay 1 tick");
  }
  ASSERT_EQ(host_->close_window(5s).status, std::optional<int>(0)) << host_->error_output();
  EXPECT_EQ(joiner_->wait_for_end(10s).status, std::optional<int>(0)) << joiner_->error_output();
}

}  // namespace
}  // namespace quorvex::xwin
