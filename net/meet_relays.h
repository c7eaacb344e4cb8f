#pragma once
// The peers a game reaches through the meeting server, whatever carries its messages to the
// server (ENet, a browser's WebSocket): each relayed peer a PeerId of its own, the game's
// packets wrapped in Relay and unwrapped from Relayed, the server's word that a peer left,
// the round trip through the server timed from the pings the handshake sends, and the links'
// own word that they are there: a keep-alive twice a second, and one at once for each reliable
// packet taken, as ENet keeps a direct link alive and acknowledges, so that each side knows how
// long its peer has been quiet (a watcher that stopped is let go). A side that lets a peer go
// tells it so, and why, as ENet's disconnection does. Nothing a
// Relayed holds is trusted: a packet from a number that is no relayed peer of this game, or
// one that does not decode, is counted and dropped.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>

#include "net/link.h"
#include "net/meet_messages.h"

namespace quorvex::net {

// The relayed links' keep-alive: a game packet of this one byte, which starts no game message.
constexpr std::uint8_t kRelayKeepAlive = 0;
constexpr std::uint32_t kRelayKeepAliveMs = 500;
// The relayed links' word that a side lets its peer go: the keep-alive's byte, then the
// reason (a DropReason, 0 for none). Neither starts a game message.
constexpr std::size_t kRelayLeaveBytes = 2;

class MeetRelays {
 public:
  // Ids from `first_id` on, so that they never meet those of a link beside this one.
  explicit MeetRelays(std::uint32_t first_id = 0x80000000u) : next_id_(first_id) {}

  // A joiner's or a watcher's: its one peer is the host the server introduced, numbered
  // `host`; no other number the server relays is a peer of its.
  void join(std::uint32_t host) { host_ = host; }
  // True once the server said that host left: the server lets this side go next, which is
  // then no loss of the server.
  bool host_left() const { return host_left_; }

  // The server relays `number`'s packets now: a new peer, told as connected. None when the
  // number is one already, is not the joined host, or when there are kMaxRelayTargets peers
  // already.
  PeerId add(std::uint32_t number);
  // A Relayed, Gone, Closing or Refused from the server, acted on; false for any other reply.
  bool handle(const MeetReply& reply);
  // The server carries nothing more: every relayed peer is gone.
  void server_gone();

  bool has(PeerId peer) const { return peers_.count(static_cast<std::uint32_t>(peer)) != 0; }
  // The server's number for a relayed peer; 0 for a peer that is none.
  std::uint32_t number_of(PeerId peer) const;
  // The Relay that carries `message` to a relayed peer.
  MeetRelay wrap(PeerId peer, const Message& message, bool reliable);
  // The one Relay that carries `message` to every relayed peer among `peers`, which the
  // server fans out; nullopt when none of them is relayed.
  std::optional<MeetRelay> wrap(std::span<const PeerId> peers, const Message& message,
                                bool reliable);
  // This side lets the peer go: the Relay that tells it so and why (sent reliably), nullopt
  // for a peer that is none. Told here as disconnected when `tell`.
  std::optional<MeetRelay> leave(PeerId peer, std::uint32_t reason, bool tell);
  // The keep-alive to every relayed peer it is due to (and marks it sent), if any.
  std::optional<MeetRelay> keep_alive();
  // This side forgets the peer, telling it nothing: told here as disconnected when `tell`.
  void remove(PeerId peer, bool tell);

  // The next event these peers made: connected, a message, disconnected.
  std::optional<LinkEvent> next();
  bool pending() const { return !events_.empty(); }
  std::size_t pending_count() const { return events_.size(); }
  // No peer is relayed now.
  bool empty() const { return peers_.empty(); }

  std::uint32_t round_trip_ms(PeerId peer) const;
  std::uint32_t round_trip_spread_ms(PeerId peer) const;
  std::uint32_t quiet_ms(PeerId peer) const;
  std::uint64_t refused_packets() const { return refused_; }

 private:
  struct Peer {
    std::uint32_t number = 0;
    std::uint32_t last_heard = 0;
    std::uint32_t last_keep_alive = 0;
    bool owed = false;  // a reliable packet came that no keep-alive has answered yet
    std::uint32_t ping_sent = 0;
    bool ping_out = false;
    bool timed_once = false;
    std::uint32_t round_trip = 0, spread = 0;
  };
  // A ping sent or received: from this side's ping to the next from the other, whichever
  // asked, is one trip each way through the server.
  void timed(Peer& p, const Message& message, bool sent);

  std::unordered_map<std::uint32_t, Peer> peers_;
  std::deque<LinkEvent> events_;
  std::uint32_t next_id_;
  std::uint32_t host_ = 0;  // the joined host's number; 0 for a host's own relays
  bool host_left_ = false;
  std::uint64_t refused_ = 0;
};

}  // namespace quorvex::net
