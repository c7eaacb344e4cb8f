#pragma once
// What a game and the meeting server (quorvex-meet) say to each other. A host registers and
// is given a code; a joiner or a watcher looks the code up; the server introduces the two,
// each with the other's address as the server sees it and the addresses it has at home, so
// that the host can send first and open its router, and the joiner then connects directly.
// When no direct link stands, both ask to go through the server, which forwards the game's
// own packets unchanged, and fans a host's packet out to several of its watchers at once.
//
// Everything here comes from a peer nobody vouches for, both ways: every length, count and
// value is checked against the bounds below, and a message that breaks a rule is refused
// whole, trailing bytes included. The game's own messages (net/protocol.h) start with a type
// from 1 to 63; these with one from 64, so that a byte from one set is never read as the
// other's.
//
// The bytes. Integers are little-endian; an address is carried as
//   ENDPOINT = u8 family (4 or 6), 4 or 16 bytes of address (network order), u16 port
//   ENDPOINTS = u8 count (at most kMaxLocalEndpoints), that many ENDPOINTs
//   CODE = 8 bytes, each one of kCodeAlphabet (upper case, no dash)
// and a session's number (u32, never 0) names a connection to the server.
//
// From a game to the server:
//   0x40 Register   u16 version, ENDPOINTS (the host's own addresses, its game's port)
//   0x41 Lookup     u16 version, u8 role (1 player, 2 watcher), CODE, ENDPOINTS
//   0x42 KeepAlive  (nothing more) at least every kKeepAliveSeconds; the server answers it
//   0x43 Punched    u32 peer: the host has sent its first packets to that joiner
//   0x44 Direct     u32 peer: a direct link to that peer stands
//   0x45 GoRelay    u32 peer: no direct link stood; go through the server
//   0x46 Relay      u8 flags (bit 0: reliable), u8 count (1 to kMaxRelayTargets), that many
//                   u32 peers, then the game's packet (1 to kMaxPacketBytes bytes) to the end
// From the server to a game:
//   0x50 Registered u32 own number, CODE, u16 keep-alive seconds
//   0x51 Refused    u8 reason (a MeetRefusal)
//   0x52 Introduce  u32 peer, u8 peer's role (1 player, 2 watcher, 3 host), u8 transport
//                   (1 UDP, 2 WebSocket), ENDPOINT public, ENDPOINTS local (none unless
//                   the two come over UDP from the same public IPv4 address: one home)
//   0x53 Relaying   u32 peer: that peer's game packets come and go through the server now
//   0x54 Relayed    u32 from, u8 flags (bit 0: reliable), the game's packet to the end
//   0x55 Gone       u32 peer: that peer left the server
//   0x42 KeepAlive  the answer to a game's
//   0x56 Closing    (nothing more) the server is going away
//
// The order. A host sends Register and gets Registered (or Refused). A joiner sends Lookup;
// the server sends the host Introduce (the joiner's addresses); the host sends its first
// packets to the joiner's public address (and its addresses at home, when given) and answers
// Punched; the server then sends the joiner Introduce (the host's addresses), and the joiner
// connects to the host at each address at once, keeping the first connection that stands.
// If the host does not answer within kPunchWaitMs the joiner is introduced all the same. If
// either side came by WebSocket there is nothing to try: both go straight to GoRelay. A
// joiner whose connection stands sends Direct and may leave the server; one whose connection
// does not stand within kDirectTryMs sends GoRelay, and the server answers both with
// Relaying. From then on each sends Relay naming the other and receives Relayed from it. A
// relayed host sends a packet for several watchers once, naming them all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/protocol.h"

namespace quorvex::net {

// Raised whenever a meeting message changes meaning. 2: Introduce's addresses at home are
// handed only between two sides at one public address, and tried; a game never meets a
// server of version 1, which hands them across homes.
constexpr std::uint16_t kMeetVersion = 2;
constexpr std::uint16_t kDefaultMeetPort = 24602;

// The code's characters: digits and capitals without 0, O, 1, I and L, which a person
// copying a code reads for one another. 31 of them, 8 to a code: some 8.5 * 10^11 codes.
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLength = 8;

constexpr std::size_t kMaxLocalEndpoints = 8;
// A host's other peers at most: its player and its watchers.
constexpr std::size_t kMaxRelayTargets = 1 + kMaxWatchers;
// No meeting message is longer: a Relay of the longest game packet to every target.
constexpr std::size_t kMaxMeetPacketBytes = kMaxPacketBytes + 64;

constexpr std::uint32_t kKeepAliveSeconds = 15;
// How long the server waits for a host's Punched, and a joiner tries a direct link.
constexpr std::uint32_t kPunchWaitMs = 1000;
constexpr std::uint32_t kDirectTryMs = 3000;

// The texts a person sees.
inline std::string meet_no_answer_text(std::string_view server) {
  return "the meeting server " + std::string(server) + " does not answer";
}
inline constexpr std::string_view kMeetTooManyTries = "too many tries: wait a minute";
inline constexpr std::string_view kMeetWentAway = "the meeting server went away";

struct MeetCode {
  std::array<char, kCodeLength> chars{};
  friend bool operator==(const MeetCode&, const MeetCode&) = default;
};
// "K7QM-2P9X".
std::string format_code(const MeetCode& code);
// A code as a person types it: either case, with or without the dash (or a space) between
// its halves; nullopt when it is not one.
std::optional<MeetCode> parse_code(std::string_view text);
bool valid_code(const MeetCode& code);

struct MeetEndpoint {
  // 4 or 6; an IPv4 address fills the first 4 bytes, the rest stay zero.
  std::uint8_t family = 4;
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  friend bool operator==(const MeetEndpoint&, const MeetEndpoint&) = default;
};
// "192.0.2.7:24601", "[2001:db8::7]:24601".
std::string format_endpoint(const MeetEndpoint& endpoint);
MeetEndpoint ipv4_endpoint(std::uint32_t host_order_address, std::uint16_t port);

// True for an IPv4 address a home network gives out (10/8, 172.16/12, 192.168/16, and
// 169.254/16 of a cable between two machines) with a port: what a machine tells of itself
// for one at the same home, and all that one tries of it. Never the loopback, which is
// every machine's own.
bool at_home(const MeetEndpoint& endpoint);

enum class MeetRole : std::uint8_t { player = 1, watcher = 2, host = 3 };
enum class MeetTransport : std::uint8_t { udp = 1, websocket = 2 };

enum class MeetRefusal : std::uint8_t {
  version = 1,         // the server speaks another version of these messages
  busy = 2,            // it carries all the games it can
  too_many_tries = 3,  // registrations or look-ups too fast, or too many wrong codes
  no_game = 4,         // no host holds the code
  game_full = 5,       // the host has all the peers it takes
  too_fast = 6,        // relayed bytes far above what a game sends
  unexpected = 7,      // a message that is not one, or not one for this moment
  silent = 8,          // nothing heard for too long
};
// What a person reads for a refusal; `code` the one looked up, where there was one.
std::string refusal_text(MeetRefusal reason, const MeetCode* code);

constexpr std::uint8_t kRelayReliable = 1;

struct MeetRegister {
  std::uint16_t version = kMeetVersion;
  std::vector<MeetEndpoint> local;
  friend bool operator==(const MeetRegister&, const MeetRegister&) = default;
};
struct MeetLookup {
  std::uint16_t version = kMeetVersion;
  MeetRole role = MeetRole::player;  // player or watcher
  MeetCode code;
  std::vector<MeetEndpoint> local;
  friend bool operator==(const MeetLookup&, const MeetLookup&) = default;
};
struct MeetKeepAlive {
  friend bool operator==(const MeetKeepAlive&, const MeetKeepAlive&) = default;
};
struct MeetPunched {
  std::uint32_t peer = 0;
  friend bool operator==(const MeetPunched&, const MeetPunched&) = default;
};
struct MeetDirect {
  std::uint32_t peer = 0;
  friend bool operator==(const MeetDirect&, const MeetDirect&) = default;
};
struct MeetGoRelay {
  std::uint32_t peer = 0;
  friend bool operator==(const MeetGoRelay&, const MeetGoRelay&) = default;
};
struct MeetRelay {
  std::uint8_t flags = 0;
  std::vector<std::uint32_t> to;
  std::vector<std::uint8_t> packet;
  friend bool operator==(const MeetRelay&, const MeetRelay&) = default;
};
struct MeetRegistered {
  std::uint32_t number = 0;
  MeetCode code;
  std::uint16_t keep_alive_seconds = kKeepAliveSeconds;
  friend bool operator==(const MeetRegistered&, const MeetRegistered&) = default;
};
struct MeetRefused {
  MeetRefusal reason = MeetRefusal::busy;
  friend bool operator==(const MeetRefused&, const MeetRefused&) = default;
};
struct MeetIntroduce {
  std::uint32_t peer = 0;
  MeetRole role = MeetRole::player;
  MeetTransport transport = MeetTransport::udp;
  MeetEndpoint seen;  // the public address, as the server sees it
  std::vector<MeetEndpoint> local;
  friend bool operator==(const MeetIntroduce&, const MeetIntroduce&) = default;
};
struct MeetRelaying {
  std::uint32_t peer = 0;
  friend bool operator==(const MeetRelaying&, const MeetRelaying&) = default;
};
struct MeetRelayed {
  std::uint32_t from = 0;
  std::uint8_t flags = 0;
  std::vector<std::uint8_t> packet;
  friend bool operator==(const MeetRelayed&, const MeetRelayed&) = default;
};
struct MeetGone {
  std::uint32_t peer = 0;
  friend bool operator==(const MeetGone&, const MeetGone&) = default;
};
struct MeetClosing {
  friend bool operator==(const MeetClosing&, const MeetClosing&) = default;
};

// Where to reach the side `intro` introduces directly, each once: its public IPv4 address,
// then those of its addresses at home that are (the server hands them only between sides at
// one public address). Empty for a side by WebSocket, which has no socket to reach.
std::vector<MeetEndpoint> direct_endpoints(const MeetIntroduce& intro);

// What a game sends the server, and what the server sends a game. KeepAlive goes both ways.
using MeetRequest = std::variant<MeetRegister, MeetLookup, MeetKeepAlive, MeetPunched, MeetDirect,
                                 MeetGoRelay, MeetRelay>;
using MeetReply = std::variant<MeetRegistered, MeetRefused, MeetIntroduce, MeetRelaying,
                               MeetRelayed, MeetGone, MeetKeepAlive, MeetClosing>;

std::vector<std::uint8_t> encode_meet(const MeetRequest& message);
std::vector<std::uint8_t> encode_meet(const MeetReply& message);
// A Relayed's bytes straight from the forwarded packet, without copying it into a message
// first: the server's one path for every relayed packet.
std::vector<std::uint8_t> encode_relayed(std::uint32_t from, std::uint8_t flags,
                                         std::span<const std::uint8_t> packet);
// The message a packet holds, or nothing when it breaks any rule of its type (or is one the
// other side sends).
std::optional<MeetRequest> decode_meet_request(std::span<const std::uint8_t> packet);
std::optional<MeetReply> decode_meet_reply(std::span<const std::uint8_t> packet);

}  // namespace quorvex::net
