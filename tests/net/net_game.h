#pragma once
// Whole network games between quorvex-tool processes, for the tests on 127.0.0.1 and those
// in the lab of network namespaces: the two players' command lines, and the check that both
// ended on one screen that the host's log replays.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_support.h"
#include "tests/test_support.h"

namespace quorvex::net::test {

// Every wait for a tool: a bound that keeps a hang from holding the test, never a goal.
constexpr std::chrono::seconds kLimit{40};

// Two players in a scratch directory over the build's data: the host's script starts a match
// on the first level, and the computer plays each machine's worm.
class NetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.path() / "menus") << "300 key Enter\n400 key Enter\n";
    std::filesystem::create_directory(dir.path() / "host-log");
  }
  std::vector<std::string> host_args(std::uint16_t port, int ticks) {
    return {"--dir",        QUORVEX_DATA_DIR,
            "--host",       std::to_string(port),
            "--script",     "menus",
            "--computer",   "1",
            "--max-ticks",  std::to_string(ticks),
            "--final-shot", "host.png",
            "--record",     "host-log"};
  }
  std::vector<std::string> join_args(std::uint16_t port, int ticks) {
    return join_args("127.0.0.1:" + std::to_string(port), ticks);
  }
  std::vector<std::string> join_args(const std::string& address, int ticks) {
    return {"--dir",       QUORVEX_DATA_DIR,      "--join",       address,   "--computer", "2",
            "--max-ticks", std::to_string(ticks), "--final-shot", "join.png"};
  }
  // The host waiting on `port` for a game of `ticks`, saying what its watchers do.
  void start_verbose_host(std::uint16_t port, int ticks) {
    auto args = host_args(port, ticks);
    args.push_back("--verbose");
    host = std::make_unique<Tool>(dir.path(), args);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The host's log: the merged keys of both machines.
  std::filesystem::path host_log() {
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "host-log")) {
      return e.path();
    }
    return {};
  }
  // Both players through a relay, the host choosing the delay.
  void play_through_relay(Relay::Impairment how, const char* delay, int ticks) {
    host_port = free_port();
    relay = std::make_unique<Relay>(host_port, how);
    auto args = host_args(host_port, ticks);
    args.insert(args.end(), {"--delay", delay});
    host = std::make_unique<Tool>(dir.path(), args);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    joiner = std::make_unique<Tool>(dir.path(), join_args(relay->port(), ticks));
  }
  // Both ended at the tick limit on one screen, which the host's log replays.
  void expect_one_screen(int ticks) {
    EXPECT_EQ(joiner->wait(kLimit), 3) << joiner->err();
    // Said once the game is agreed, without --verbose: the host's address, or the code.
    EXPECT_TRUE(std::regex_search(
        joiner->err(),
        std::regex("quorvex-tool run: online with ([^ ]+:[0-9]+|[0-9A-Z]{4}-[0-9A-Z]{4}), "
                   "delay [1-8] ticks?\n")))
        << joiner->err();
    EXPECT_EQ(host->wait(kLimit), 3) << host->err();
    const std::string shot = testing::read_file(dir.path() / "host.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(testing::read_file(dir.path() / "join.png"), shot);
    const auto replay =
        testing::run_tool("run --dir '" QUORVEX_DATA_DIR "' --script '" + host_log().string() +
                              "' --max-ticks " + std::to_string(ticks) + " --final-shot replay.png",
                          dir.path());
    EXPECT_EQ(replay.status, 3) << replay.err;
    EXPECT_EQ(testing::read_file(dir.path() / "replay.png"), shot);
  }
  testing::ScratchDir dir;
  std::unique_ptr<Relay> relay;
  std::unique_ptr<Tool> host, joiner;
  std::uint16_t host_port = 0;
};

}  // namespace quorvex::net::test
