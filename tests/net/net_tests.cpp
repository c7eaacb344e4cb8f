// Network play: the packet reader on every message and on hostile bytes, the handshake's
// words, the delay's choice, and whole games between quorvex-tool processes on 127.0.0.1,
// through a relay in the test that delays, jitters, drops, duplicates and reorders packets.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <thread>
#include <utility>

#include "hosts/common/level_rows.h"
#include "hosts/common/network_play.h"
#include "net/address.h"
#include "net/delay.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/lockstep.h"
#include "net/protocol.h"
#include "net/watchers.h"
#include "tests/net/net_game.h"
#include "tests/net/net_support.h"
#include "tests/net/paced_play.h"
#include "tests/test_support.h"

namespace quorvex::net {
namespace {

using namespace test;
// The fixture, not the handshake's game of the same name.
using test::NetGame;
using testing::read_file;

// A digest with every byte equal to `b`: made twice from one number it compares equal, made from
// two numbers it differs, which is all the messages and hellos below ask of one.
Sha256Digest digest_of(std::uint8_t b) {
  Sha256Digest d{};
  d.fill(b);
  return d;
}

// Each message goes through encode and decode and must compare equal to itself, field for field. A
// new message type or field is covered only once a row here gives it a value other than its
// default, since a field that is lost on the way would read back as the default and still match.
TEST(NetProtocol, EveryMessageReadsBackAsWritten) {
  // Many rows sit on the edge of what the reader takes: 8'639'999 is the last start before the
  // 8'640'000 refused below, -1 the lowest ack and feed tick, kMaxDelay and ±kMaxEarlyMs the ends
  // of their ranges. An extended key is built as std::string("\0K", 2), because from the literal
  // alone the string would end at its first zero byte.
  const std::vector<Message> messages = {
      Hello{kProtocolVersion,
            Role::player,
            "0.1.0",
            {{"quorvex.lev", true, digest_of(1)}, {"field.zpk", false, {}}}},
      Hello{7, Role::watcher, "", {}},
      Refuse{RefuseReason::game_full},
      Refuse{kLastRefuseReason},
      Start{8'639'999, 1, 1},
      Ping{123456, true, 4'000'000'000U},
      Start{4320000, 70.5, 8, 4'000'000'000U},
      Keys{17, 18, {{}, {"A", std::string("\0K", 2), ""}, {"\r"}}},
      Keys{17, 18, {{"A"}}, -kMaxEarlyMs, kMaxEarlyMs},
      DelayChange{400, kMaxDelay},
      Keys{-1, 0, {}},
      Digest{36, digest_of(9)},
      Leave{LeaveReason::disagreement, 10'000'000},
      Feed{40,
           {{3, false, "a"}, {3, false, std::string("\0K", 2)}, {7, false, ""}, {40, true, ""}}},
      Feed{-1, {}},
  };
  for (const Message& m : messages) {
    // The ASSERT stops the test at a message that does not read back, since the next line
    // dereferences the optional. The index in the failure text is the message's type within the
    // variant, not its row in the table.
    const auto back = decode(encode(m));
    ASSERT_TRUE(back.has_value()) << "message " << m.index();
    EXPECT_EQ(*back, m) << "message " << m.index();
  }
}

// Each packet must make decode return nothing. The cases come in two kinds: values that a Message
// can hold but the rules forbid, which encode writes out as they stand, and packets whose bytes
// are changed after encoding.
TEST(NetProtocol, RefusesEveryPacketThatBreaksARule) {
  // Encodes a message, then lets `change` spoil its bytes, for faults no Message can express: a
  // missing or extra byte, an enum value past the last, a count that does not fit what follows.
  // The changes name byte offsets, so they depend on the order of fields in encode; when the
  // layout moves, an offset must move too, or the case spoils some other field.
  auto with = [](Message m, const std::function<void(Bytes&)>& change) {
    Bytes b = encode(m);
    change(b);
    return b;
  };
  // One tick holding one key. The case that uses it writes 3 into the tick count at byte 17, so
  // that the packet promises three ticks and holds one; a reader that trusted the count would run
  // past the end.
  const Keys keys{0, 5, {{"A"}}};
  struct Case {
    const char* name;
    Bytes packet;
  };
  // Limits are tried one step past the end: kMaxTicksPerPacket + 1 ticks, kMaxPressesPerTick + 1
  // presses, kMaxFiles + 1 files, kMaxFeedEvents + 1 inputs, a delay of kMaxDelay + 1. Feeds are
  // also held to an order: ticks may repeat but not go back (5 then 4 is refused), and nothing may
  // follow a close, even in the same tick.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"unknown type", {99, 0, 0}},
      {"truncated", with(Digest{36, {}}, [](Bytes& b) { b.pop_back(); })},
      {"trailing byte", with(Leave{}, [](Bytes& b) { b.push_back(0); })},
      {"over the packet limit", Bytes(kMaxPacketBytes + 1, 6)},
      {"start delay 0", with(Start{0, 0, 1}, [](Bytes& b) { b.back() = 0; })},
      {"start delay 9", with(Start{0, 0, 1}, [](Bytes& b) { b.back() = 9; })},
      {"start past midnight", with(Start{8'639'999, 0, 1}, [](Bytes& b) { b[3] += 1; })},
      {"start at hour 24", encode(Start{8'640'000, 0, 1})},
      {"a refusal past the last reason",
       with(Refuse{kLastRefuseReason}, [](Bytes& b) { b[1] += 1; })},
      {"a leave past the last reason",
       with(Leave{kLastLeaveReason, 0}, [](Bytes& b) { b[1] += 1; })},
      {"melt rate NaN", encode(Start{0, std::nan(""), 1})},
      {"melt rate below 1", encode(Start{0, 0.5, 1})},
      {"keys from a negative tick", encode(Keys{0, -1, {}})},
      {"keys past the last tick", encode(Keys{0, 10'000'000, {{}, {}}})},
      {"ack below -1", encode(Keys{-2, 0, {}})},
      {"more ticks than a packet holds",
       encode(Keys{0, 0, std::vector<std::vector<KeyString>>(kMaxTicksPerPacket + 1)})},
      {"more presses than a tick holds",
       encode(Keys{0, 0, {std::vector<KeyString>(kMaxPressesPerTick + 1, "A")}})},
      {"a key of three bytes", encode(Keys{0, 0, {{"ABC"}}})},
      {"a two-byte key that is not extended", encode(Keys{0, 0, {{"AB"}}})},
      {"keys earlier than a measure may say", encode(Keys{0, 0, {}, kMaxEarlyMs + 1, 0})},
      {"keys later than a measure may say", encode(Keys{0, 0, {}, 0, -kMaxEarlyMs - 1})},
      {"a delay change to 0", encode(DelayChange{5, 0})},
      {"a delay change to 9", encode(DelayChange{5, kMaxDelay + 1})},
      {"a delay change at a negative tick", encode(DelayChange{-1, 2})},
      {"a tick count larger than the ticks there", with(keys, [](Bytes& b) { b[17] = 3; })},
      {"a file name with a control character",
       encode(Hello{1, Role::player, "v", {{"a\nb", true, {}}}})},
      {"a version too long", encode(Hello{1, Role::player, std::string(33, 'v'), {}})},
      {"more files than a hello holds",
       encode(
           Hello{1, Role::player, "v", std::vector<FileDigest>(kMaxFiles + 1, {"f", true, {}})})},
      {"an unknown role", with(Hello{}, [](Bytes& b) { b[3] = 3; })},
      {"an unknown leave reason", with(Leave{}, [](Bytes& b) { b[1] = 0; })},
      {"more inputs than a feed holds",
       encode(Feed{0, std::vector<FeedEvent>(kMaxFeedEvents + 1, FeedEvent{0, false, "A"})})},
      {"a feed whose ticks go back", encode(Feed{9, {{5, false, "A"}, {4, false, "A"}}})},
      {"a feed with an input after its close", encode(Feed{9, {{5, true, ""}, {5, false, "A"}}})},
      {"a feed through below -1", encode(Feed{-2, {}})},
      {"a feed input of an unknown kind",
       with(Feed{0, {{0, false, "A"}}}, [](Bytes& b) { b[19] = 2; })},
      {"a feed key of three bytes", encode(Feed{0, {{0, false, "ABC"}}})},
  };
  // EXPECT and not ASSERT, so that one run names every case that is wrongly accepted.
  for (const Case& c : cases) EXPECT_FALSE(decode(c.packet).has_value()) << c.name;
}

// mismatch speaks from the side of its first argument: `ours` is "this one" and the second hello
// is "the other machine". The network test of another version relies on this too, expecting the
// same sentence with the two sides swapped at each end.
TEST(NetHandshake, SaysWhatDiffersNamingTheFileOrBothVersions) {
  const Hello ours{kProtocolVersion,
                   Role::player,
                   "0.1.0",
                   {{"quorvex.lev", true, digest_of(1)}, {"field.zpk", true, digest_of(2)}}};
  // A copy of `ours` with one thing changed, so that each case has a single difference to report
  // and the order in which mismatch looks for them does not matter here.
  auto changed = [&ours](const std::function<void(Hello&)>& change) {
    Hello h = ours;
    change(h);
    return h;
  };
  struct Case {
    const char* name;
    Hello theirs;
    std::string said;
  };
  // The protocol texts spell out 4 and 3, so they hold while kProtocolVersion is 3 and must change
  // with it. The picture's case flips one bit of the digest, turning its first byte from 2 to 3:
  // the smallest difference there can be.
  const std::vector<Case> cases = {
      {"the same", ours, ""},
      {"protocol", changed([](Hello& h) { h.protocol = kProtocolVersion + 1; }),
       "the other machine speaks network protocol 4, this one network protocol 3"},
      {"program", changed([](Hello& h) { h.program_version = "0.2.0"; }),
       "the other machine runs Quorvex 0.2.0, this one Quorvex 0.1.0"},
      {"a picture's bytes", changed([](Hello& h) { h.files[1].sha256[0] ^= 1; }),
       "data file field.zpk differs on the other machine"},
      {"a file missing there", changed([](Hello& h) { h.files[0].present = false; }),
       "data file quorvex.lev is missing on the other machine"},
      {"a picture only there", changed([](Hello& h) {
         h.files.push_back({"extra.zpk", true, {}});
       }),
       "data file extra.zpk is not one this machine's game opens"},
  };
  for (const Case& c : cases) EXPECT_EQ(mismatch(ours, c.theirs), c.said) << c.name;
}

TEST(NetHandshake, TheDelayCoversHalfTheRoundTripTwiceItsSpreadAndATickForALostPacket) {
  // A tick is 54.925 ms.
  struct Case {
    std::uint32_t round_trip, spread;
    int delay;
  };
  // The rows fit half the round trip plus twice the spread, rounded up to whole ticks, plus one
  // tick, held within 1 to 8. For {100, 2} that is 50 + 4 = 54 ms, just inside one tick, so 1 + 1
  // = 2; for {100, 3} it is 56 ms, which needs two ticks, so 3. Likewise {200, 4} gives 108 ms
  // against the 109.85 ms of two ticks, and {200, 5} gives 110 ms. The last three rows meet the
  // upper bound.
  const std::vector<Case> cases = {{0, 0, 1},    {1, 1, 2},    {10, 2, 2},    {100, 2, 2},
                                   {100, 3, 3},  {100, 10, 3}, {200, 4, 3},   {200, 5, 4},
                                   {200, 20, 4}, {2000, 0, 8}, {60000, 0, 8}, {0, 500, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(delay_for(c.round_trip, c.spread), c.delay) << c.round_trip << " " << c.spread;
  }
}

// An address without a port gets kDefaultPort. An IPv6 address goes in brackets, which
// parse_address strips from the host and address_text puts back, so that the colon before a port
// can be told from the address's own.
TEST(NetAddress, TakesNamesAndPortsAndRefusesWhatItCannotUse) {
  std::string error;
  auto a = parse_address("example.org", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->port, kDefaultPort);
  a = parse_address("127.0.0.1:7000", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "127.0.0.1");
  EXPECT_EQ(a->port, 7000);
  a = parse_address("[fd00::2]:7000", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "fd00::2");
  EXPECT_EQ(a->port, 7000);
  EXPECT_EQ(address_text(*a), "[fd00::2]:7000");
  a = parse_address("[::1]", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->port, kDefaultPort);
  // The ports stand on both sides of the usable range, 0 and 65536, and a colon with nothing or a
  // letter after it is refused rather than read as the default. A bare ::1 is refused as well:
  // without brackets its last colon could begin a port.
  for (const char* bad : {"", ":7000", "host:", "host:0", "host:65536", "host:x", "::1", "[::1",
                          "[]:7000", "[::1]7000", "[::1]:0", "[a b]:7000"}) {
    EXPECT_FALSE(parse_address(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// --join's and --watch's word is read once --meet is known, wherever it stands: with --meet
// a code; with QUORVEX_MEET alone a code when it reads as one, else an address.
TEST(NetOptions, JoinTakesACodeWithAMeetingServerAndAnAddressWithout) {
  // `env` stands for QUORVEX_MEET, with nullptr when it is not set; it is passed as an argument,
  // so the test neither reads nor changes the real environment. `error`, `meet`, `code` and
  // `address` are what should come out.
  struct Case {
    std::vector<std::string> args;
    const char* env;
    std::string error, meet, code, address;
  };
  const Case cases[] = {
      {{"--join", "k7qm2p9x", "--meet", "meet.example"},
       nullptr,
       "",
       "meet.example:24602",
       "K7QM-2P9X",
       ""},
      {{"--meet", "meet.example:7000", "--watch", "K7QM-2P9X"},
       nullptr,
       "",
       "meet.example:7000",
       "K7QM-2P9X",
       ""},
      {{"--join", "K7QM-2P9X"}, "meet.example", "", "meet.example:24602", "K7QM-2P9X", ""},
      {{"--join", "10.0.0.1:5000"}, "meet.example", "", "", "", "10.0.0.1:5000"},
      {{"--join", "10.0.0.1:5000"}, nullptr, "", "", "", "10.0.0.1:5000"},
      {{"--host"}, "meet.example:1", "", "meet.example:1", "", ""},
      {{"--host"}, "", "", "", "", ""},
      {{"--join", "K7QM-2P9O", "--meet", "m"},
       nullptr,
       "--join takes a game's code with --meet (like K7QM-2P9X), not K7QM-2P9O",
       "",
       "",
       ""},
      {{"--host"},
       "m:x",
       "QUORVEX_MEET: the port in m:x is not a number from 1 to 65535",
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    NetworkOptions options;
    std::string error;
    // The loop itself moves on by one word, so it counts on take_network_option to step `i` over
    // an option's value. If it did not, the code after --join would be offered as an option of its
    // own and the ASSERT would stop the test.
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      ASSERT_EQ(take_network_option(c.args, i, options, error, true), 1) << error;
    }
    // Must come after the whole command line has been taken: only then is it known whether a
    // meeting server was given, and so whether the word after --join or --watch is a code or an
    // address. After an error the options are not settled, and the checks on them are skipped.
    error = finish_network_options(options, c.env);
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(error, c.error);
    if (!error.empty()) continue;
    // Only the fields that count in each mode are compared. The code is read when there is a
    // meeting server and this side does not host, the address when there is no server and it does
    // not host; otherwise they hold nothing the case has a say in.
    EXPECT_EQ(options.meet ? address_text(*options.meet) : "", c.meet);
    EXPECT_EQ(
        options.meet && options.mode != NetworkOptions::Mode::host ? format_code(options.code) : "",
        c.code);
    EXPECT_EQ(!options.meet && options.mode != NetworkOptions::Mode::host
                  ? address_text(options.address)
                  : "",
              c.address);
  }
}

// ---- Whole games between processes.

// Waits until `file` holds `text`, up to `limit`; whether it came.
bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds limit) {
  // The file is read whole each time round, because the process that writes it is still running
  // and a line may arrive in pieces. The text is looked for before the clock, so a text that is
  // already there is found even with a limit of 0.
  const auto until = Clock::now() + limit;
  while (read_file(file).find(text) == std::string::npos) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(NetGame, TheDelayTheHostChoosesAgainChangesAtOneTickOnBothAndTheLogStillReplays) {
  // Unpaced, each machine asks for its next tick's keys as soon as it has entered the last:
  // they come late every time, and the host lengthens the delay after its first measure.
  constexpr int kTicks = 1200;
  host_port = free_port();
  relay = std::make_unique<Relay>(host_port, Relay::Impairment{10, 3, 0.05, 0});
  auto args = host_args(host_port, kTicks);
  // Both sides need --verbose here, because the comparison below reads the changes of delay from
  // the stderr of each.
  args.push_back("--verbose");
  host = std::make_unique<Tool>(dir.path(), args);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto join = join_args(relay->port(), kTicks);
  join.push_back("--verbose");
  joiner = std::make_unique<Tool>(dir.path(), join);
  expect_one_screen(kTicks);
  // Collects the announced changes from a tool's stderr, each cut from "delay " to the end of its
  // line so that whatever stands before it does not count. The "online with" line also holds
  // "delay " but not " from tick ", and is passed over. On a last line without a newline `end` is
  // npos, and substr then takes what is left.
  const auto changes = [](const std::string& err) {
    std::vector<std::string> lines;
    for (std::size_t at = err.find("delay "); at != err.npos; at = err.find("delay ", at + 1)) {
      const std::size_t end = err.find('\n', at);
      const std::string line = err.substr(at, end - at);
      if (line.find(" from tick ") != line.npos) lines.push_back(line);
    }
    return lines;
  };
  const auto said = changes(host->err());
  ASSERT_FALSE(said.empty()) << host->err();
  EXPECT_EQ(said[0].rfind("delay ", 0), 0u) << said[0];
  // Equal lists mean the same changes at the same ticks in the same order. A machine that changed
  // one tick earlier would expect keys for other ticks than its peer sends.
  EXPECT_EQ(changes(joiner->err()), said) << joiner->err();
}

// The relay holds a datagram for 70 to 130 ms, loses one in ten and doubles one in twenty. A delay
// of 8 ticks is about 439 ms (8 × 54.925), several times the way across, which leaves room for
// keys to be sent again after a loss.
TEST_F(NetGame, BothEndOnTheScreenOfOneMachineRunningTheMergedLogThroughALossyRelay) {
  play_through_relay({100, 30, 0.10, 0.05}, "8", 600);
  expect_one_screen(600);
  // The computer played both worms: both machines' turns are in the host's log.
  const std::string log = read_file(host_log());
  // Which way a computer player turns is its own choice, so one key of each pair is enough: A or D
  // shows that the host's worm was played, Left or Right that the joiner's was.
  EXPECT_TRUE(log.find(" key A\n") != log.npos || log.find(" key D\n") != log.npos) << log;
  EXPECT_TRUE(log.find(" key Left\n") != log.npos || log.find(" key Right\n") != log.npos) << log;
}

// A person at either machine, the computer at the other: the person's turn keys, either
// hand's, turn their own worm (player 1 has A and D, player 2 the arrows), entering the
// delay after they were pressed.
TEST_F(NetGame, EachPersonTurnsTheirOwnWormWithEitherHandsKeysAgainstTheOtherMachinesComputer) {
  struct Case {
    const char* what;
    bool person_hosts;
    std::vector<const char*> logged;  // in the host's log, at the tick pressed plus the delay
  };
  // The delay is fixed at 2 below, so a key pressed at tick 700 is logged at 702. The joiner's
  // script presses a and then Right, and both land on the arrows, as 702 Left and 802 Right; the
  // host's presses Left and then d, and they become 702 A and 802 d.
  const std::vector<Case> cases = {
      {"the joiner's person", false, {"702 key Left\n", "802 key Right\n"}},
      // Its own letters pass as typed: the round reads them in either case.
      {"the host's person", true, {"702 key A\n", "802 key d\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log directory is emptied for each case, because host_log takes the first file it comes
    // upon: with the log of the case before still there, the replay could run the wrong game.
    std::filesystem::remove_all(dir.path() / "host-log");
    std::filesystem::create_directory(dir.path() / "host-log");
    std::ofstream(dir.path() / "turns") << "700 key a\n800 key Right\n";
    std::ofstream(dir.path() / "host-turns") << "300 key Enter\n400 key Enter\n"
                                             << "700 key Left\n800 key d\n";
    const std::uint16_t port = free_port();
    auto hosting = host_args(port, 1000);
    hosting.insert(hosting.end(), {"--delay", "2"});
    auto joining = join_args(port, 1000);
    // The person's machine plays without --computer, from its script.
    auto& person = c.person_hosts ? hosting : joining;
    // Takes out --computer together with its value. In host_args that pair stands after the
    // script's name, so hosting[5] is still the script afterwards. The host's person gets
    // host-turns in place of menus, which therefore repeats the two Enter keys that start the
    // match; the joiner has no script by default and is given one.
    const auto computer = std::find(person.begin(), person.end(), std::string("--computer"));
    person.erase(computer, computer + 2);
    if (c.person_hosts) {
      hosting[5] = "host-turns";
    } else {
      joining.insert(joining.end(), {"--script", "turns"});
    }
    host = std::make_unique<Tool>(dir.path(), hosting);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    joiner = std::make_unique<Tool>(dir.path(), joining);
    expect_one_screen(1000);
    const std::string log = read_file(host_log());
    for (const char* line : c.logged) EXPECT_NE(log.find(line), log.npos) << line << log;
  }
}

TEST_F(NetGame, AJoinerWithOtherDataIsRefusedNamingTheFileAndTheHostPlaysTheNextOne) {
  const auto other = dir.path() / "other-data";
  std::filesystem::copy(QUORVEX_DATA_DIR, other);
  // One byte added at the end is enough to change the file's digest while its name and presence
  // stay the same, so the refusal has to come from the contents.
  std::ofstream(other / "help.zpk", std::ios::app) << "x";
  constexpr int kTicks = 600;
  const std::uint16_t port = free_port();
  host = std::make_unique<Tool>(dir.path(), host_args(port, kTicks));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto args = join_args(port, kTicks);
  // args[1] is the value of --dir. The refused player differs from the one that joins later in
  // nothing else.
  args[1] = other.string();
  Tool refused(dir.path(), args);
  EXPECT_EQ(refused.wait(kLimit), 1);
  const std::string why = "data file help.zpk differs on the other machine";
  EXPECT_NE(refused.err().find("quorvex-tool run: " + why + "\n"), std::string::npos)
      << refused.err();
  // The joiner may have ended before the host has written its own line, so the host's stderr is
  // waited for rather than read once. The host must still be running at this point, as the same
  // process plays the next joiner.
  EXPECT_TRUE(
      wait_for_text(host->err_path(), "quorvex-tool run: a player was refused: " + why, kLimit))
      << host->err();
  joiner = std::make_unique<Tool>(dir.path(), join_args(port, kTicks));
  expect_one_screen(kTicks);
}

// The local `host` and `joiner` hide the fixture's members of the same names. A limit of
// 10'000'000 ticks is not reached in the time the test has, so an exit status of 0 instead of 3
// shows that something other than the tick limit ended the game.
TEST_F(NetGame, APlayerKilledMidMatchEndsTheOtherWithinFiveSeconds) {
  const std::uint16_t port = free_port();
  Tool host(dir.path(), host_args(port, 10'000'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Tool joiner(dir.path(), join_args(port, 10'000'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // kill sends SIGKILL, which gives the joiner no chance to say goodbye: the host has only the
  // silence to go by. The next test covers a player who takes leave.
  joiner.kill();
  // The link's silence limit is 4 s; the wait only keeps a hang from holding the test.
  EXPECT_EQ(host.wait(std::chrono::seconds(10)), 0) << host.err();
  EXPECT_NE(host.err().find("the connection was lost"), std::string::npos) << host.err();
}

// Puts the "close" script in the place of "menus", so the host closes at tick 300 without having
// started a match. Both sides end with 0, as leaving is an ordinary end, and the joiner has to say
// that the player left, not that the connection was lost.
TEST_F(NetGame, APlayerWhoClosesEndsTheOtherSayingTheOtherPlayerLeft) {
  std::ofstream(dir.path() / "close") << "300 close\n";
  const std::uint16_t port = free_port();
  auto args = host_args(port, 10'000'000);
  args[5] = "close";
  Tool host(dir.path(), args);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Tool joiner(dir.path(), join_args(port, 10'000'000));
  EXPECT_EQ(host.wait(kLimit), 0) << host.err();
  EXPECT_EQ(joiner.wait(kLimit), 0) << joiner.err();
  EXPECT_NE(joiner.err().find("the other player left"), std::string::npos) << joiner.err();
}

TEST_F(NetGame, AThirdPlayerAndHostilePacketsChangeNothing) {
  // Slow enough that the game is under way while the others knock.
  play_through_relay({25, 0, 0, 0}, "2", 500);
  // The junk and the third player go to the host's own port, not the relay's. The relay sends the
  // host's answers to whoever last wrote to its front, so a stranger knocking there would draw the
  // joiner's packets away and break the game by itself.
  const std::uint16_t port = host_port;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Bytes of every kind straight at the host's port: ENet's own headers gone wrong, and
  // a flood.
  const int s = loopback_socket();
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 63, so empty datagrams are among them. The generator's seed is fixed,
    // and every run sends the same bytes.
    Bytes b(static_cast<std::size_t>(random() % 64));
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    send_to(s, port, b);
  }
  ::close(s);
  Tool third(dir.path(), join_args(port, 500));
  EXPECT_EQ(third.wait(kLimit), 1);
  EXPECT_NE(third.err().find("refused"), std::string::npos) << third.err();
  expect_one_screen(500);
}

// This build's data as a Hello gives it: what a peer crafted in the test says.
Hello data_hello(Role role) {
  // The same directory the tools are given with --dir, so the digests agree and the hello is
  // accepted unless a test changes it first.
  return our_hello(role, data_digests(QUORVEX_DATA_DIR, level_rows(QUORVEX_DATA_DIR)));
}

// A player in the test process that speaks the protocol itself: it joins like any joiner,
// then keeps the host supplied with empty keys well ahead of its tick, so that the test
// chooses what else it sends.
class CraftedJoiner {
 public:
  // The constructor does the whole handshake and returns when it is over, either way. A failure
  // stays in `shake`, where play checks it before it uses the link.
  explicit CraftedJoiner(std::uint16_t port, Hello hello = data_hello(Role::player))
      : shake(join_directly({"127.0.0.1", port}, hello, {})) {}
  // Plays until the host lets go or `limit` passes, calling `also` each time round.
  void play(std::chrono::milliseconds limit, const std::function<void(Link&, PeerId)>& also) {
    // An ASSERT in a helper leaves only the helper. After a failed handshake the test goes on with
    // `leave` empty and `gone` false, and its own checks have to hold against that.
    ASSERT_TRUE(shake.game) << shake.error;
    Link& link = *shake.game->link;
    const PeerId host = shake.game->peer;
    const auto until = Clock::now() + limit;
    auto next_send = Clock::now();
    while (!gone && Clock::now() < until) {
      while (auto e = link.poll(1)) {
        if (e->kind == LinkEvent::Kind::disconnected) gone = true;
        if (const auto* keys = std::get_if<Keys>(&e->message)) {
          // The last tick whose keys the host has sent: a packet that starts at 17 with two ticks
          // brings it to 18. Packets can arrive late or twice, so max keeps an old one from moving
          // it back, and one without ticks gives first_tick - 1 and does not raise it. It goes
          // back to the host as our ack.
          host_complete = std::max(
              host_complete, keys->first_tick + static_cast<std::int64_t>(keys->ticks.size()) - 1);
          host_ack = std::max(host_ack, keys->ack);
        } else if (const auto* l = std::get_if<Leave>(&e->message)) {
          leave = *l;
        }
      }
      if (Clock::now() >= next_send) {
        // Every packet starts again at the first tick the host has not acknowledged and is as long
        // as a packet may be. One that is lost is thus made good by the next, some 10 ms later,
        // and the host does not run short of keys while the test tries something else.
        link.send(host,
                  Keys{host_complete, host_ack + 1,
                       std::vector<std::vector<KeyString>>(kMaxTicksPerPacket)},
                  false);
        next_send = Clock::now() + std::chrono::milliseconds(10);
      }
      if (also) also(link, host);
      link.flush();
    }
  }
  Handshake shake;
  std::int64_t host_complete = -1, host_ack = 0;
  std::optional<Leave> leave;
  bool gone = false;
};

// A watcher in the test process: it asks to watch (waiting, as any watcher, for the game to
// start), then takes what the host sends when the test services it.
class CraftedWatcher {
 public:
  // Returns only once the host has answered for good, and for a watcher who is taken that is when
  // the game starts. A test that starts the player afterwards must therefore build the watcher on
  // a thread of its own, or it would wait for itself.
  explicit CraftedWatcher(std::uint16_t port)
      : shake(join_directly({"127.0.0.1", port}, data_hello(Role::watcher), {})) {}
  // Takes what has arrived and returns without waiting, so one thread can serve several watchers
  // in turn. Until it is called nothing is read from the link, and the tests use that to make a
  // watcher fall behind. After a disconnect it does nothing.
  void service() {
    if (!shake.game || gone) return;
    while (auto e = shake.game->link->poll(0)) {
      if (e->kind == LinkEvent::Kind::disconnected) {
        gone = true;
        reason = e->reason;
      } else if (const auto* f = std::get_if<Feed>(&e->message)) {
        // The highest tick the host has vouched for, whether or not anything was pressed in it: a
        // feed without inputs still moves it on.
        through = std::max(through, f->through);
        events += f->events.size();
      } else if (const auto* l = std::get_if<Leave>(&e->message)) {
        leave = *l;
      }
    }
  }
  Handshake shake;
  std::int64_t through = -1;
  std::size_t events = 0;
  std::optional<Leave> leave;
  bool gone = false;
  std::uint32_t reason = 0;
};

// The first entry of the directory, or an empty path when there is none. The order of entries is
// not defined, so the answer means something only where a single file is expected.
std::filesystem::path only_file(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) return e.path();
  return {};
}

TEST_F(NetGame, AWatcherWhoJoinsMidMatchEndsOnThePlayersScreenWithTheSameLog) {
  constexpr int kTicks = 20'000;
  const std::uint16_t port = free_port();
  auto args = host_args(port, kTicks);
  args.push_back("--verbose");
  host = std::make_unique<Tool>(dir.path(), args);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::filesystem::create_directory(dir.path() / "join-log");
  auto join = join_args(port, kTicks);
  join.insert(join.end(), {"--record", "join-log"});
  joiner = std::make_unique<Tool>(dir.path(), join);
  // Under way: the host's menu keys are in its log.
  for (auto until = Clock::now() + kLimit; host_log().empty() && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(wait_for_text(host_log(), " key Enter\n", kLimit));
  // What the watcher presses, Esc and all, reaches no game.
  std::ofstream(dir.path() / "watcher-keys") << "1 key Esc\n2 key Enter\n3 key Left\n";
  std::filesystem::create_directory(dir.path() / "watch-log");
  Tool watcher(dir.path(),
               {"--dir", QUORVEX_DATA_DIR, "--watch", "127.0.0.1:" + std::to_string(port),
                "--script", "watcher-keys", "--max-ticks", std::to_string(kTicks), "--final-shot",
                "watch.png", "--record", "watch-log"});
  EXPECT_EQ(watcher.wait(kLimit), 3) << watcher.err();
  expect_one_screen(kTicks);
  EXPECT_EQ(read_file(dir.path() / "watch.png"), read_file(dir.path() / "host.png"));
  // The one game, input for input, in all three logs.
  const std::string log = read_file(host_log());
  EXPECT_EQ(read_file(only_file(dir.path() / "watch-log")), log);
  EXPECT_EQ(read_file(only_file(dir.path() / "join-log")), log);
  const std::string said = host->err();
  const auto at = said.find("a watcher joined at tick ");
  ASSERT_NE(at, std::string::npos) << said;
  // The phrase searched for is 25 characters long, so the number begins at at + 25, and stoll
  // stops at the first character after it. The host's script presses its first Enter at tick 300,
  // and the log already held an Enter before the watcher was started, so a watcher who joined
  // later must be past 300.
  EXPECT_GT(std::stoll(said.substr(at + 25)), 300) << said;
}

TEST_F(NetGame, ANinthWatcherIsRefusedSayingWhyAndTheGameGoesOn) {
  constexpr int kTicks = 3000;
  const std::uint16_t port = free_port();
  host = std::make_unique<Tool>(dir.path(), host_args(port, kTicks));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Eight watchers wait for the game to start.
  std::vector<std::unique_ptr<CraftedWatcher>> watchers(kMaxWatchers);
  std::vector<std::thread> joining;
  for (auto& w : watchers) {
    joining.emplace_back([&w, port] { w = std::make_unique<CraftedWatcher>(port); });
  }
  // Each has been answered in kind before the ninth asks.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Tool ninth(dir.path(),
             {"--dir", QUORVEX_DATA_DIR, "--watch", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(ninth.wait(kLimit), 1);
  EXPECT_NE(ninth.err().find("refused: the host already has 8 watchers"), std::string::npos)
      << ninth.err();
  joiner = std::make_unique<Tool>(dir.path(), join_args(port, kTicks));
  // Comes after the joiner's start, because the watchers' handshakes end only when the game
  // begins. Joining the threads also makes the eight pointers ready to be read here.
  for (auto& t : joining) t.join();
  const auto until = Clock::now() + kLimit;
  auto all_left = [&] {
    return std::all_of(watchers.begin(), watchers.end(), [](const auto& w) { return w->gone; });
  };
  // All eight are served in turn until the host has let each one go. If they were left alone while
  // the players finish, the host would drop them as too slow, and they would see neither the last
  // tick nor its reason. A test that hangs here ends at kLimit.
  while (!all_left() && Clock::now() < until) {
    for (auto& w : watchers) w->service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  expect_one_screen(kTicks);
  for (const auto& w : watchers) {
    ASSERT_TRUE(w->shake.game) << w->shake.error;
    // Ticks count from 0, so the last of 3000 is 2999. The feed must reach it before the Leave, or
    // a watcher would miss the end of the game.
    EXPECT_EQ(w->through, kTicks - 1);
    ASSERT_TRUE(w->leave);
    EXPECT_EQ(w->leave->reason, LeaveReason::tick_limit);
  }
}

TEST_F(NetGame, AWatcherThatFallsBehindIsDroppedWithTheReason) {
  const std::uint16_t port = free_port();
  start_verbose_host(port, 10'000'000);
  std::unique_ptr<CraftedWatcher> watcher;
  std::thread joining([&watcher, port] { watcher = std::make_unique<CraftedWatcher>(port); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  joiner = std::make_unique<Tool>(dir.path(), join_args(port, 10'000'000));
  joining.join();
  ASSERT_TRUE(watcher->shake.game) << watcher->shake.error;
  // Following, then taking nothing more until the host has let it go.
  for (auto until = Clock::now() + kLimit; watcher->through < 100 && Clock::now() < until;) {
    watcher->service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(wait_for_text(host->err_path(), "a watcher fell too far behind", kLimit))
      << host->err();
  // The disconnect and its reason wait in the link until it is polled, so the watcher is served
  // again before `gone` and `reason` are looked at.
  for (auto until = Clock::now() + kLimit; !watcher->gone && Clock::now() < until;) {
    watcher->service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(watcher->gone);
  EXPECT_EQ(watcher->reason, static_cast<std::uint32_t>(DropReason::too_slow));
}

TEST_F(NetGame, ADigestThatDiffersEndsTheHostSayingAtWhichTick) {
  const std::uint16_t port = free_port();
  auto args = host_args(port, 10'000'000);
  args.insert(args.end(), {"--delay", "1"});
  host = std::make_unique<Tool>(dir.path(), args);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  CraftedJoiner peer(port);
  bool sent = false;
  // A machine whose game went another way at tick 18: a digest of no screen the host has.
  peer.play(kLimit, [&sent](Link& link, PeerId host) {
    // exchange gives back the old value, so the digest goes out the first time round and not
    // again. It is all zero bytes for tick kDigestTicks, the 18 that the host must name.
    if (!std::exchange(sent, true)) link.send(host, Digest{kDigestTicks, {}}, true);
  });
  // Status 1, unlike the 0 of a player who leaves: a disagreement is an error. The host also tells
  // its peer before letting go, with the same tick, so both machines can name the place where the
  // games parted.
  EXPECT_EQ(host->wait(kLimit), 1) << host->err();
  EXPECT_NE(host->err().find("the two machines no longer agree at tick 18"), std::string::npos)
      << host->err();
  ASSERT_TRUE(peer.leave);
  EXPECT_EQ(peer.leave->reason, LeaveReason::disagreement);
  EXPECT_EQ(peer.leave->tick, 18);
  // Kept for comparison, and whole.
  EXPECT_EQ(host_log().extension(), ".qlog");
}

TEST_F(NetGame, APlayerThatFloodsIsDroppedAndTheHostEndsInOrder) {
  const std::uint16_t port = free_port();
  host = std::make_unique<Tool>(dir.path(), host_args(port, 10'000'000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  CraftedJoiner peer(port);
  // The same keys over and over, bringing nothing new.
  peer.play(kLimit, [](Link& link, PeerId host) {
    for (int i = 0; i < 20; ++i) link.send(host, Keys{-1, 0, {}}, false);
  });
  EXPECT_TRUE(peer.gone);
  EXPECT_EQ(host->wait(kLimit), 0) << host->err();
  EXPECT_NE(host->err().find("the connection was lost"), std::string::npos) << host->err();
  // Although the connection was dropped, the log is finished with its end line, so it can be
  // replayed like that of any other game.
  EXPECT_NE(read_file(host_log()).find(" end closed\n"), std::string::npos);
}

TEST_F(NetGame, AnotherVersionIsRefusedOnBothSidesNamingBoth) {
  const std::string ours = QUORVEX_VERSION;
  struct Case {
    const char* name;
    bool tool_hosts;
    std::function<void(Hello&)> change;
    std::string tool_says, peer_says;
  };
  // Each case is seen from both ends: `tool_says` is the sentence of the real tool, `peer_says`
  // that of the peer with the changed hello, and the two sides are swapped between them. The
  // program's version is taken from the build, but the protocol's 3 is written out and has to
  // follow kProtocolVersion.
  const std::vector<Case> cases = {
      {"an older program joins", true, [](Hello& h) { h.program_version = "0.0.1"; },
       "the other machine runs Quorvex 0.0.1, this one Quorvex " + ours,
       "the other machine runs Quorvex " + ours + ", this one Quorvex 0.0.1"},
      {"an older protocol hosts", false, [](Hello& h) { h.protocol = 1; },
       "the other machine speaks network protocol 1, this one network protocol 3",
       "the other machine speaks network protocol 3, this one network protocol 1"},
  };
  for (const Case& c : cases) {
    Hello hello = data_hello(Role::player);
    c.change(hello);
    const std::uint16_t port = free_port();
    std::unique_ptr<Tool> tool;
    std::string peer_says;
    if (c.tool_hosts) {
      // The host refuses the joiner and waits on for another.
      tool = std::make_unique<Tool>(dir.path(), host_args(port, 100));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const Handshake peer = join_directly({"127.0.0.1", port}, hello, {});
      EXPECT_FALSE(peer.game) << c.name;
      EXPECT_EQ(peer.status, 1) << c.name;
      peer_says = peer.error;
      EXPECT_TRUE(wait_for_text(tool->err_path(), "a player was refused: " + c.tool_says, kLimit))
          << c.name << ": " << tool->err();
      // A limit of 0 asks whether the process has ended: wait returns -1 when it has to kill it,
      // so -1 here means that the host was still waiting for a player. The host is gone
      // afterwards, which makes this the last thing the case can do with it.
      EXPECT_EQ(tool->wait(std::chrono::milliseconds(0)), -1) << c.name << ": it waits on";
    } else {
      std::vector<std::string> said;
      std::optional<Clock::time_point> refused;
      // Hosting blocks, so it runs on a thread while the tool joins. `said` is filled on that
      // thread without a lock and may be read only after hosting.join().
      std::thread hosting([&] {
        HostOptions options;
        options.say = [&](const std::string& line) {
          said.push_back(line);
          if (line.rfind("a player was refused: ", 0) == 0) refused = Clock::now();
        };
        // Given up once the refusal has had time to leave.
        options.give_up = [&refused] {
          // Without give_up the host would go on waiting for another player after the refusal, and
          // the join below would not return. Half a second passes first, because stopping at once
          // could lose the refusal before the tool has it.
          return refused && Clock::now() > *refused + std::chrono::milliseconds(500);
        };
        host_directly(port, options, hello);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      tool = std::make_unique<Tool>(dir.path(), join_args(port, 100));
      hosting.join();
      EXPECT_EQ(tool->wait(kLimit), 1) << c.name;
      EXPECT_NE(tool->err().find(c.tool_says), std::string::npos) << c.name << ": " << tool->err();
      const auto line = std::find_if(said.begin(), said.end(), [](const std::string& l) {
        return l.rfind("a player was refused: ", 0) == 0;
      });
      ASSERT_NE(line, said.end()) << c.name;
      peer_says = line->substr(std::string("a player was refused: ").size());
    }
    EXPECT_EQ(peer_says, c.peer_says) << c.name;
  }
}

}  // namespace
}  // namespace quorvex::net

namespace quorvex::net {
namespace {

using namespace test;

// Both keys are pressed at tick 700 and enter at 702 with the delay of 2. The order within a tick
// has to be a fixed one, the host's first: if each machine entered them as they came, the two
// could run the same keys in different orders.
TEST_F(NetGame, BothPressingInOneTickEnterTheHostsKeyFirstInTheMergedLog) {
  std::ofstream(dir.path() / "host-turns") << "300 key Enter\n400 key Enter\n700 key a\n";
  std::ofstream(dir.path() / "turns") << "700 key Left\n";
  const std::uint16_t port = free_port();
  auto hosting = host_args(port, 1000);
  hosting[5] = "host-turns";
  hosting.insert(hosting.end(), {"--delay", "2"});
  auto joining = join_args(port, 1000);
  joining.insert(joining.end(), {"--script", "turns"});
  // Persons at both machines: nobody's computer presses.
  for (auto* args : {&hosting, &joining}) {
    const auto computer = std::find(args->begin(), args->end(), std::string("--computer"));
    args->erase(computer, computer + 2);
  }
  host = std::make_unique<Tool>(dir.path(), hosting);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  joiner = std::make_unique<Tool>(dir.path(), joining);
  expect_one_screen(1000);
  const std::string log = read_file(host_log());
  EXPECT_NE(log.find("702 key a\n702 key Left\n"), log.npos) << log;
}

TEST_F(NetGame, AWatcherStoppedMidGameIsDroppedAsTooSlowAndSaysSoWhenItComesBack) {
  const std::uint16_t port = free_port();
  start_verbose_host(port, 10'000'000);
  joiner = std::make_unique<Tool>(dir.path(), join_args(port, 10'000'000));
  // The watcher starts only when the players are online, so it joins a game that is already
  // running, where the crafted watcher above asked before the start.
  ASSERT_TRUE(wait_for_text(joiner->err_path(), "online with", kLimit)) << joiner->err();
  Tool watcher(dir.path(),
               {"--dir", QUORVEX_DATA_DIR, "--watch", "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(wait_for_text(host->err_path(), "a watcher joined", kLimit)) << host->err();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A stopped process keeps its socket and sends no farewell: to the host it looks like a machine
  // that froze. The half second before gives it time to begin following.
  watcher.signal(SIGSTOP);
  EXPECT_TRUE(wait_for_text(host->err_path(), "a watcher fell too far behind", kLimit))
      << host->err();
  // It must run again before it can be waited for, since a stopped process does not exit; wait
  // would kill it at its limit and return -1. Once awake it finds that it was dropped, says why
  // and ends with 1.
  watcher.signal(SIGCONT);
  EXPECT_EQ(watcher.wait(kLimit), 1) << watcher.err();
  EXPECT_NE(watcher.err().find("the host dropped this watcher: it fell too far behind"),
            std::string::npos)
      << watcher.err();
}

// How long a round of `ticks` takes each player, from the joiner's start to each one's end,
// with a watcher that is taken before the game and then never heard from again, or none.
struct Ends {
  double host_s = 0, joiner_s = 0;
};
class NetEnds : public NetGame {
 protected:
  Ends round_with_frozen_watcher(bool watcher, int ticks);
};
// Everything is local, so the processes of one round are gone before the next begins and each
// round has a port of its own. That lets one test play two rounds and compare them.
Ends NetEnds::round_with_frozen_watcher(bool watcher, int ticks) {
  const std::uint16_t port = free_port();
  Tool host(dir.path(), host_args(port, ticks));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::unique_ptr<CraftedWatcher> frozen;
  std::thread watching;
  if (watcher) {
    // Serviced until the game starts (its join returns then), never after.
    watching = std::thread([&frozen, port] { frozen = std::make_unique<CraftedWatcher>(port); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const auto start = Clock::now();
  Tool joiner(dir.path(), join_args(port, ticks));
  Ends ends;
  // wait blocks, so each player's end is taken on its own thread. Waiting for one after the other
  // would give the second the later of the two times, and a delay of one player could pass for a
  // delay of both.
  std::thread host_end([&] {
    EXPECT_EQ(host.wait(kLimit), 3) << host.err();
    ends.host_s = std::chrono::duration<double>(Clock::now() - start).count();
  });
  EXPECT_EQ(joiner.wait(kLimit), 3) << joiner.err();
  ends.joiner_s = std::chrono::duration<double>(Clock::now() - start).count();
  host_end.join();
  if (watching.joinable()) watching.join();
  if (watcher) {
    EXPECT_TRUE(frozen->shake.game) << frozen->shake.error;
  }
  return ends;
}

// Both rounds contain the time the game itself takes, and the difference leaves what the frozen
// watcher adds. Only an increase counts: a watched round that happens to be quicker passes.
TEST_F(NetEnds, AFrozenWatcherDelaysNeitherPlayersEndByHalfASecond) {
  constexpr int kTicks = 1500;
  const Ends alone = round_with_frozen_watcher(false, kTicks);
  const Ends watched = round_with_frozen_watcher(true, kTicks);
  EXPECT_LT(watched.joiner_s - alone.joiner_s, 0.5) << watched.joiner_s << " " << alone.joiner_s;
  EXPECT_LT(watched.host_s - alone.host_s, 0.5) << watched.host_s << " " << alone.host_s;
}

// Two machines in this process paced as the window paces them, over 127.0.0.1; `junk`
// datagrams of random bytes go straight at the host's port over the round.
struct PacedRound {
  Side host, joiner;
};
PacedRound paced_round(std::int64_t ticks, int junk) {
  const auto files = data_digests(QUORVEX_DATA_DIR, level_rows(QUORVEX_DATA_DIR));
  const std::uint16_t port = free_port();
  PacedRound round;
  // The host plays on its own thread and fills round.host while this thread fills round.joiner.
  // They are separate members, and `round` is returned only after the host's thread has been
  // joined.
  std::thread hosting([&] {
    HostOptions options;
    options.delay = 2;
    auto shake = host_directly(port, options, our_hello(Role::player, files));
    if (shake.game) play(*shake.game, ticks, round.host, Clock::now());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto shake = join_directly({"127.0.0.1", port}, our_hello(Role::player, files), {});
  // EXPECT and not ASSERT: an ASSERT returns without a value, which this function cannot do, and
  // it would leave while `hosting` still has to be joined. After a failure the game is skipped and
  // the threads are wound up as usual.
  EXPECT_TRUE(shake.game) << shake.error;
  std::atomic<bool> playing{true};
  std::thread flooding([&] {
    const int s = loopback_socket();
    std::mt19937 random(11);
    // Spreads the junk over nine tenths of the round: 180 ticks are about 9.89 s, so 50'000
    // datagrams go out over 8.9 s, one every 0.18 ms or so. With `junk` 0 this divides by zero in
    // floating point, but the loop that uses the gap then does not run.
    const auto gap = std::chrono::duration<double>(ticks * kTickSeconds * 0.9 / junk);
    const auto start = Clock::now();
    for (int i = 0; i < junk && playing; ++i) {
      Bytes b(static_cast<std::size_t>(random() % 64));
      for (auto& x : b) x = static_cast<std::uint8_t>(random());
      send_to(s, port, b);
      // Sleeps until a time counted from the start, not for a length of time, so a sleep that runs
      // over is made up by the next ones and the number sent stays near what was asked.
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(gap * i));
    }
    ::close(s);
  });
  if (shake.game) play(*shake.game, ticks, round.joiner, Clock::now());
  playing = false;
  flooding.join();
  hosting.join();
  return round;
}

TEST(NetFlood, JunkDuringARoundCostsNoDisagreementAndNoHeldTickTheRoundWithoutItDoesNotHold) {
  constexpr std::int64_t kTicks = 180;  // some ten seconds
  PacedRound clean, flooded;
  // The round without junk runs at the same time as the flooded one, so that both meet the same
  // load on the machine. It is the measure for the other: a busy machine can make a paced round
  // stall by itself, so the stalls are compared with each other and not with zero.
  std::thread without([&] { clean = paced_round(kTicks, 0); });
  flooded = paced_round(kTicks, 50'000);
  without.join();
  for (const PacedRound* r : {&clean, &flooded}) {
    EXPECT_TRUE(r->host.agreed && r->joiner.agreed);
  }
  EXPECT_LE(flooded.host.stalls, clean.host.stalls) << flooded.host.stalled_ms << " ms";
  EXPECT_LE(flooded.joiner.stalls, clean.joiner.stalls) << flooded.joiner.stalled_ms << " ms";
}

}  // namespace
}  // namespace quorvex::net

namespace quorvex::net {
namespace {

using namespace test;

// The datagram an ENet client sends first to connect, as its bytes: sent from a socket that
// never answers, it leaves a host with a half-open connection until the host lets it go.
Bytes connect_datagram() {
  // A plain socket takes the place of the host: the client connects to it, and its first datagram
  // is picked up as raw bytes. Since nobody answers, the client gets no further than that.
  const int catcher = loopback_socket();
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ENetAddress to{};
  enet_address_set_host(&to, "127.0.0.1");
  to.port = port_of(catcher);
  enet_host_connect(client, &to, 2, kProtocolVersion);
  // enet_host_connect only queues the connect; the flush puts it on the wire without servicing the
  // host.
  enet_host_flush(client);
  Bytes b(2048);
  pollfd p{catcher, POLLIN, 0};
  // Waits up to two seconds and yields an empty result if nothing came. The siege test checks for
  // that before it begins, since bursts of empty datagrams would open no connections.
  const ssize_t got = ::poll(&p, 1, 2000) == 1 ? ::recv(catcher, b.data(), b.size(), 0) : -1;
  b.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  enet_host_destroy(client);
  ::close(catcher);
  return b;
}

// Strangers at a host's port until `stop`: `silent` clients that complete ENet's connect,
// acknowledge everything and never say a word, each connecting again whenever it is let go;
// and every two seconds a burst of 64 connects from 64 ports that never answer.
class Siege {
 public:
  Siege(std::uint16_t port, int silent) : port_(port) {
    silent_thread_ = std::thread([this, silent] { hold_silent(silent); });
    burst_thread_ = std::thread([this] { burst(); });
  }
  // The flag comes before the joins, as both threads loop until they see it. When the destructor
  // returns, the clients and sockets are gone as well, each released by the thread that made it.
  ~Siege() {
    stop_ = true;
    silent_thread_.join();
    burst_thread_.join();
  }
  // Counts completed connects, not clients: one that is let go and comes back is counted again.
  int silent_connects() const { return connects_; }

 private:
  void hold_silent(int count) {
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = port_;
    std::vector<ENetHost*> clients;
    // Each client is an ENet host with room for one peer. They are made, served and destroyed on
    // this one thread, because an ENetHost must not be used from two threads at once.
    for (int i = 0; i < count; ++i) {
      clients.push_back(enet_host_create(nullptr, 1, 2, 0, 0));
      enet_host_connect(clients.back(), &to, 2, kProtocolVersion);
    }
    while (!stop_) {
      for (ENetHost* c : clients) {
        ENetEvent e;
        // Servicing is what completes the connect and acknowledges what the host sends; without it
        // these clients would be half-open like those of the burst. A received packet belongs to
        // the caller and has to be destroyed. A disconnect, which also reports an attempt that got
        // no answer, frees the only peer, so the client can connect again at once.
        while (enet_host_service(c, &e, 0) > 0) {
          if (e.type == ENET_EVENT_TYPE_CONNECT) ++connects_;
          if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
          if (e.type == ENET_EVENT_TYPE_DISCONNECT) enet_host_connect(c, &to, 2, kProtocolVersion);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (ENetHost* c : clients) enet_host_destroy(c);
  }
  void burst() {
    const Bytes connect = connect_datagram();
    std::vector<int> sockets;
    // ENet tells its peers apart by address and port, so the same datagram from 64 sockets looks
    // like 64 clients. The sockets stay open between bursts and are never read.
    for (int i = 0; i < 64; ++i) sockets.push_back(loopback_socket());
    for (auto next = Clock::now(); !stop_;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      if (Clock::now() < next) continue;
      for (const int s : sockets) send_to(s, port_, connect);
      // Counted from the time planned for the last burst, so the bursts keep to 0, 2, 4 seconds
      // whatever the sending takes. The 20 ms naps between let the thread notice `stop_` soon.
      next += std::chrono::seconds(2);
    }
    for (const int s : sockets) ::close(s);
  }

  std::uint16_t port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connects_{0};
  std::thread silent_thread_, burst_thread_;
};

// Gives the siege a suite name of its own over the same fixture, so that a gtest filter can choose
// or leave out its forty seconds.
class NetSiege : public NetGame {};

TEST_F(NetSiege, TenSilentPeersAndBurstsOfHalfOpenConnectsForFortySecondsKeepNoPlayerOut) {
  ASSERT_FALSE(connect_datagram().empty());
  constexpr int kTicks = 2000;
  const std::uint16_t port = free_port();
  host = std::make_unique<Tool>(dir.path(), host_args(port, kTicks));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = Clock::now();
  {
    // The block ends the siege before the game is checked. The joiner starts at 27 s, when the
    // strangers have long had their places, and has 12 s to get online: 39 s at the latest, still
    // within the 40 s of the siege, so it cannot get in merely because the strangers have left.
    Siege siege(port, 10);
    std::this_thread::sleep_until(start + std::chrono::seconds(27));
    joiner = std::make_unique<Tool>(dir.path(), join_args(port, kTicks));
    EXPECT_TRUE(wait_for_text(joiner->err_path(), "online with", std::chrono::seconds(12)))
        << joiner->err();
    std::this_thread::sleep_until(start + std::chrono::seconds(40));
    // The silent ones all had their places: the joiner came in past a full host. (Whether
    // each was let go and came back within the 40 s depends on ENet's timeouts on the
    // client's side, which a loaded machine stretches.)
    EXPECT_GE(siege.silent_connects(), 10);
  }
  expect_one_screen(kTicks);
}

}  // namespace
}  // namespace quorvex::net
