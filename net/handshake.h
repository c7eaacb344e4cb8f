#pragma once
// Two machines agreeing to play one game: the same protocol, the same program, the same data
// files byte for byte (each machine runs the whole game and only keys cross), then the host's
// start time, melt rate and the input delay chosen from round trips measured here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/level_record.h"
#include "net/address.h"
#include "net/link.h"
#include "net/protocol.h"

namespace quorvex::net {

// The pictures the game opens whatever its level table names, the closing screen last.
inline constexpr std::array<std::string_view, 6> kFixedPictures = {
    "loading.zpk", "Morvanti.zpk", "quorvex.zpk", "help.zpk", "credits.zpk", "ordering.zpk"};

// The digests of every data file a game in `dir` may open: the level table, the fixed
// pictures, each picture the level rows name (once each, in name order after the fixed ones).
std::vector<FileDigest> data_digests(const std::filesystem::path& dir,
                                     const std::vector<LevelRecord>& rows);
// Why a Hello cannot describe these files (more than it carries), or empty.
std::string undescribable(const std::vector<FileDigest>& files);
// This machine's first message.
Hello our_hello(Role role, std::vector<FileDigest> files);
// Empty when the two machines can play one game; else what differs, naming the file or
// giving both versions.
std::string mismatch(const Hello& ours, const Hello& theirs);
// A host's answer to a Hello that asks to watch: its own Hello (so that a watcher with other
// data can say what differs), then a refusal when the data differ or no seat is left (`room`
// false). True when the watcher is taken.
bool answer_watcher(Link& link, PeerId peer, const Hello& ours, const Hello& theirs, bool room);

// How long a peer that has connected may take to say who it is before it is let go: an
// honest one says Hello with its first packet.
constexpr std::uint32_t kHelloMs = 5000;

// The seat a machine's person takes: the host's plays player 1, the joiner's player 2.
enum class Seat : std::uint8_t { host = 0, joiner = 1 };

struct NetGame {
  std::unique_ptr<Link> link;
  PeerId peer = PeerId::none;
  Seat seat = Seat::host;
  Start start;
  std::uint32_t round_trip_ms = 0;
  std::uint32_t spread_ms = 0;
  // The moment tick 0 is due on this machine's clock (net/clock.h): the same moment on both
  // machines, as near as the round trips measured it.
  std::uint32_t begin_ms = 0;
  // The host's: the delay was given (--delay), and stays.
  bool delay_fixed = false;
  // This machine's Hello, which every watcher's must match.
  Hello hello;
  // The host's: watchers who came while it waited for its player, taken but not yet sent
  // anything of the game; and peers connected who have not yet said who they are.
  std::vector<PeerId> watchers;
  std::vector<PeerId> strangers;
  // Met through a meeting server: which way the game goes ("direct to 192.0.2.7:24601",
  // "through the meeting server"), and whether that is through the server.
  std::string way;
  bool relayed = false;
};

// Microseconds from now to the game's begin_ms; negative when it has passed.
std::int64_t us_until_begin(const NetGame& game);

// What the host learns from one Ping's round trip: how far the joiner's clock reads ahead
// of its own (the joiner's reading against the middle of the round trip), the round trip
// the shortest of which is trusted most.
struct ClockSample {
  std::uint32_t round_trip_ms = 0;
  std::int32_t offset_ms = 0;
};
ClockSample clock_sample(std::uint32_t sent_ms, std::uint32_t replied_ms,
                         std::uint32_t their_clock_ms);

// What became of a handshake: a game, or the status to end with (0 when the person gave up
// waiting, 1 when the other machine refused or differs or did not answer) and why.
struct Handshake {
  std::optional<NetGame> game;
  int status = 1;
  std::string error;
};

struct HostOptions {
  std::optional<int> delay;  // chosen from the round trips when not given
  std::int32_t start_hundredths = 0;
  double melt_rate = 0;
  // Lines for the person ("waiting for a player").
  std::function<void(const std::string&)> say;
  // Asked while waiting: true ends the wait (Esc, the close, a signal) with status 0.
  std::function<bool()> give_up;
};

// Waits, on a link that takes peers, for a player that speaks our language and has our data.
Handshake host_game(std::unique_ptr<Link> link, const HostOptions& options, const Hello& ours);
// Joins the host `where` names over a link whose one connection is under way, to play or to
// watch (as `ours` says); gives up after 10 s without an answer. A watcher the host has
// taken waits for the game to start as long as the host is there.
Handshake join_game(std::unique_ptr<Link> link, const std::string& where, const Hello& ours,
                    const std::function<bool()>& give_up);

}  // namespace quorvex::net
