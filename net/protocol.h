#pragma once
// The messages two machines exchange, and their bytes. Everything here is read from a peer
// nobody vouches for: each length and count is checked against a fixed bound before it is
// used, so that no packet can make the reader read past its end or hold more memory than the
// bounds below allow; a packet that breaks a rule is refused whole.
//
// Integers are little-endian. Each packet starts with its type's byte.

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/keyboard.h"

namespace quorvex::net {

// Raised whenever a message changes meaning, so that two programs that would misread each
// other refuse to play.
constexpr std::uint16_t kProtocolVersion = 3;

// No packet is longer (the longest message is a Hello naming every file; see the bounds
// below it).
constexpr std::size_t kMaxPacketBytes = 4096;
constexpr std::size_t kMaxVersionBytes = 32;
constexpr std::size_t kMaxFiles = 64;
// As long as a name may be for every file a Hello carries to fit one packet; a level picture
// whose name is longer is named by its place instead.
constexpr std::size_t kMaxFileNameBytes = 29;
// Ticks one keys packet carries, and presses one machine enters in one tick.
constexpr std::size_t kMaxTicksPerPacket = 48;
constexpr std::size_t kMaxPressesPerTick = 8;
// Inputs one feed packet carries to a watcher: some three kilobytes at most.
constexpr std::size_t kMaxFeedEvents = 256;
// The input delay in ticks: at least one, so that a machine never waits for keys it is
// pressing; at most this, some half a second.
constexpr int kMinDelay = 1;
constexpr int kMaxDelay = 8;

// Watchers a host takes at once.
constexpr std::size_t kMaxWatchers = 8;

using Sha256Digest = std::array<std::uint8_t, 32>;

enum class Role : std::uint8_t { player = 1, watcher = 2 };

struct FileDigest {
  std::string name;
  bool present = false;  // a file the other machine lacks differs from any it has
  Sha256Digest sha256{};
  friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// Each side's first message: who it is, which program and which data.
struct Hello {
  std::uint16_t protocol = kProtocolVersion;
  Role role = Role::player;
  std::string program_version;
  std::vector<FileDigest> files;
  friend bool operator==(const Hello&, const Hello&) = default;
};

enum class RefuseReason : std::uint8_t {
  game_full = 1,
  watchers_not_taken = 2,
  mismatch = 3,
  watchers_full = 4,
  log_too_long = 5,
};
constexpr RefuseReason kLastRefuseReason = RefuseReason::log_too_long;
struct Refuse {
  RefuseReason reason = RefuseReason::game_full;
  friend bool operator==(const Refuse&, const Refuse&) = default;
};

// Round trips that the link's estimate learns from before the delay is chosen. Each carries
// its sender's clock (net/clock.h) as it left: the host learns from a reply what the joiner's
// clock read halfway through the round trip.
struct Ping {
  std::uint32_t sequence = 0;
  bool reply = false;
  std::uint32_t clock_ms = 0;
  friend bool operator==(const Ping&, const Ping&) = default;
};

// The host's game, which the joiner plays too; its tick 0 is due at `begin_ms` on the
// receiver's clock, the moment the host's own tick 0 is due.
struct Start {
  std::int32_t start_hundredths = 0;
  double melt_rate = 0;
  std::uint8_t delay = kMinDelay;
  std::uint32_t begin_ms = 0;
  friend bool operator==(const Start&, const Start&) = default;
};

// How early the other's keys came lately, in milliseconds before the tick they are for was
// due: on average, and the early that all but the latest few reached (net/tick_sync.h).
// kNoEarly until there is a measure.
constexpr std::int16_t kNoEarly = INT16_MIN;
constexpr std::int16_t kMaxEarlyMs = 2000;

// One machine's presses for ticks first_tick, first_tick + 1, ... (every tick the other has
// not acknowledged), and the acknowledgement of the other's: every tick up to `ack` is in.
// With them the sender's measure of how early the receiver's keys come to it.
struct Keys {
  std::int64_t ack = -1;
  std::int64_t first_tick = 0;
  std::vector<std::vector<KeyString>> ticks;
  std::int16_t early_ms = kNoEarly;
  std::int16_t low_early_ms = kNoEarly;
  friend bool operator==(const Keys&, const Keys&) = default;
};

// The machine's state at the start of `tick`, before its inputs.
struct Digest {
  std::int64_t tick = 0;
  Sha256Digest sha256{};
  friend bool operator==(const Digest&, const Digest&) = default;
};

enum class LeaveReason : std::uint8_t { ended = 1, tick_limit = 2, disagreement = 3 };
constexpr LeaveReason kLastLeaveReason = LeaveReason::disagreement;
// The sender's program ended at `tick`.
struct Leave {
  LeaveReason reason = LeaveReason::ended;
  std::int64_t tick = 0;
  friend bool operator==(const Leave&, const Leave&) = default;
};

// An input the host's game entered, as a watcher's game enters it: a key (a queue entry) or
// the close.
struct FeedEvent {
  std::int64_t tick = 0;
  bool close = false;
  KeyString key;
  friend bool operator==(const FeedEvent&, const FeedEvent&) = default;
};

// The host's game for a watcher, in order from the first input on: these inputs follow those
// of earlier feeds, and every input at ticks up to `through` has now been sent. Ticks never go
// back, and a close is the last input there is.
struct Feed {
  std::int64_t through = -1;
  std::vector<FeedEvent> events;
  friend bool operator==(const Feed&, const Feed&) = default;
};

// The host's word that both machines' keys go `delay` ticks ahead from the first tick at or
// after `tick` whose screen is the one the tick before began with (between rounds).
struct DelayChange {
  std::int64_t tick = 0;
  std::uint8_t delay = kMinDelay;
  friend bool operator==(const DelayChange&, const DelayChange&) = default;
};

using Message = std::variant<Hello, Refuse, Ping, Start, Keys, Digest, Leave, Feed, DelayChange>;

// Why a host let a watcher go, carried by the disconnection itself (which leaves at once,
// ahead of whatever was queued for the watcher).
enum class DropReason : std::uint32_t { none = 0, too_slow = 1, log_too_long = 2 };

// The longest packet of each message the bounds allow, as encode() writes it: each fits.
constexpr std::size_t kLongestHelloBytes =
    1 + 2 + 1 + (1 + kMaxVersionBytes) + 1 +
    kMaxFiles * (1 + kMaxFileNameBytes + 1 + std::tuple_size_v<Sha256Digest>);
constexpr std::size_t kLongestKeysBytes =
    1 + 8 + 8 + 1 + kMaxTicksPerPacket * (1 + kMaxPressesPerTick * (1 + 2)) + 2 + 2;
constexpr std::size_t kLongestFeedBytes = 1 + 8 + 2 + kMaxFeedEvents * (8 + 1 + 1 + 2);
static_assert(kLongestHelloBytes <= kMaxPacketBytes && kLongestKeysBytes <= kMaxPacketBytes &&
              kLongestFeedBytes <= kMaxPacketBytes);

std::vector<std::uint8_t> encode(const Message& message);
// The message a packet holds, or nothing when it breaks any rule of its type.
std::optional<Message> decode(std::span<const std::uint8_t> packet);

// A file name as a Hello may carry one: printable ASCII, 1 to kMaxFileNameBytes bytes. It is
// only ever compared with this machine's names, never opened.
bool valid_file_name(std::string_view name);

}  // namespace quorvex::net
