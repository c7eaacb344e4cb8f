#pragma once
// One machine's end of the network: an ENet host, its peers, their packets. ENet gives the
// connection, the reliable channel, the round-trip estimate and the timeouts; this gives them
// with bounds on everything a peer can make it hold, and as this program's messages.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol.h"

struct _ENetHost;
struct _ENetPeer;

namespace quorvex::net {

// The lines a player and a watcher alike end with when the link goes quiet, or when the two
// games have parted ways at `tick`.
inline constexpr std::string_view kConnectionLost = "the connection was lost";
inline std::string disagreement_text(std::int64_t tick) {
  return "the two machines no longer agree at tick " + std::to_string(tick);
}

constexpr std::uint16_t kDefaultPort = 24601;
// Peers a host takes at once: the other player, up to eight watchers, and one more, so that
// a ninth watcher or a third player hears why it is refused.
constexpr std::size_t kMaxPeers = 10;
// A link that has heard nothing for this long is lost.
constexpr std::uint32_t kSilenceMs = 4000;
// Packets a second that a peer may send before it counts as a flood and is dropped. Two
// machines unpaced on one computer exchange a few thousand; the lockstep drops a player
// that repeats itself far sooner.
constexpr int kFloodPackets = 20000;

using PeerId = _ENetPeer*;

// Where to connect: "name", "name:port", "1.2.3.4:port".
struct Address {
  std::string host;
  std::uint16_t port = kDefaultPort;
};
// Reads ADDRESS[:PORT]; nullopt with `error` set when it is not one.
std::optional<Address> parse_address(std::string_view text, std::string& error);
// Reads a port number, 1 to 65535 (or 0 where `any` allows "any free port").
std::optional<std::uint16_t> parse_port(std::string_view text, bool any);

struct LinkEvent {
  enum class Kind : std::uint8_t { connected, message, disconnected, timed_out };
  Kind kind = Kind::message;
  PeerId peer = nullptr;
  Message message;  // for Kind::message
  // For Kind::disconnected: what the other side gave as its reason (a DropReason), or 0.
  std::uint32_t reason = 0;
};

class Link {
 public:
  // A host that listens on `port` of every IPv4 address (0: a free one), or nullptr with
  // `error` set.
  static std::unique_ptr<Link> listen(std::uint16_t port, std::string& error);
  // A client with one outgoing connection under way; nullptr with `error` set when the
  // name does not resolve or no socket can be had.
  static std::unique_ptr<Link> connect(const Address& address, std::string& error);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The next event, waiting for one up to timeout_ms; nullopt when none came. A packet that
  // does not decode is dropped here (and counted); a peer that floods is dropped.
  std::optional<LinkEvent> poll(std::uint32_t timeout_ms);
  void send(PeerId peer, const Message& message, bool reliable);
  // Sends what is queued now rather than at the next poll.
  void flush();
  // Ends a peer's connection once what is queued for it is sent.
  void disconnect_later(PeerId peer);
  void drop(PeerId peer);
  // Ends a peer's connection at once, ahead of whatever is queued for it, telling it why.
  void drop(PeerId peer, DropReason reason);
  // Packets to a peer that are queued or sent and not yet acknowledged.
  std::size_t queued(PeerId peer) const;

  // ENet's smoothed round trip to the peer and its mean deviation, in milliseconds.
  std::uint32_t round_trip_ms(PeerId peer) const;
  std::uint32_t round_trip_spread_ms(PeerId peer) const;
  // The port this host listens on, and the socket to wait on.
  std::uint16_t port() const;
  int socket_fd() const;
  // Packets that did not decode, since the start.
  std::uint64_t refused_packets() const { return refused_; }
  // Bytes sent and received on the wire, ENet's headers and acknowledgements included.
  std::uint64_t bytes_sent() const;
  std::uint64_t bytes_received() const;

  // A monotonic clock in milliseconds, ENet's.
  static std::uint32_t now_ms();

 private:
  explicit Link(_ENetHost* host);
  bool flooding(PeerId peer);

  _ENetHost* host_;
  std::uint64_t refused_ = 0;
  struct Rate {
    PeerId peer = nullptr;
    std::uint32_t window_start = 0;
    int packets = 0;
  };
  std::vector<Rate> rates_;
};

// The IPv4 addresses of this machine's interfaces, for the host to tell its player.
std::vector<std::string> local_addresses();

// The input delay for a measured round trip: enough whole ticks to cover half the round trip
// plus its spread, from kMinDelay to kMaxDelay.
int delay_for(std::uint32_t round_trip_ms, std::uint32_t spread_ms);

}  // namespace quorvex::net
