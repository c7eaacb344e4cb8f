#pragma once
// The seam between network play and whatever carries its packets: a link to peers, each
// known by a PeerId, that sends this program's messages and gives back what the peers sent.
// The handshake, the lockstep and the watchers speak only to this; `enet_link` is the one
// that talks UDP directly, and a link relayed through a server stands behind the same seam.
//
// A link gives every peer a number of its own for as long as the link lives: a peer that
// goes and another that comes in its place are never confused. It decodes every packet with
// the checked reader and drops one that does not decode (counting it), and bounds what any
// peer can make it hold or spend.

#include <cstdint>
#include <optional>
#include <span>

#include "net/protocol.h"

namespace quorvex::net {

enum class PeerId : std::uint32_t { none = 0 };

// A link that has heard nothing from a peer for this long has lost it.
constexpr std::uint32_t kSilenceMs = 4000;

struct LinkEvent {
  enum class Kind : std::uint8_t { connected, message, disconnected };
  Kind kind = Kind::message;
  PeerId peer = PeerId::none;
  Message message;  // for Kind::message
  // For Kind::disconnected: what the other side gave as its reason (a DropReason), or 0.
  std::uint32_t reason = 0;
};

class Link {
 public:
  virtual ~Link() = default;

  // The next event, waiting for one up to timeout_ms; nullopt when none came.
  virtual std::optional<LinkEvent> poll(std::uint32_t timeout_ms) = 0;
  // Reliable messages arrive once each, in order; the others may be lost, and are sent
  // again by whoever needs them to arrive.
  virtual void send(PeerId peer, const Message& message, bool reliable) = 0;
  // The same message to each of `peers`. A link whose packets go through a server that fans
  // them out (the meeting server's relay) sends it there once for all of them, so that
  // watchers cost a relayed host one packet rather than one each.
  virtual void send_many(std::span<const PeerId> peers, const Message& message, bool reliable) {
    for (const PeerId peer : peers) send(peer, message, reliable);
  }
  // Sends what is queued now rather than at the next poll.
  virtual void flush() = 0;
  // Ends a peer's connection once what is queued for it is sent.
  virtual void disconnect_later(PeerId peer) = 0;
  // Ends a peer's connection at once, telling it nothing.
  virtual void drop(PeerId peer) = 0;
  // Ends a peer's connection at once, ahead of whatever is queued for it, telling it why.
  virtual void drop(PeerId peer, DropReason reason) = 0;
  // Messages to a peer that are queued or sent and not yet acknowledged.
  virtual std::size_t queued(PeerId peer) const = 0;

  // The smoothed round trip to the peer and its mean deviation, in milliseconds.
  virtual std::uint32_t round_trip_ms(PeerId peer) const = 0;
  virtual std::uint32_t round_trip_spread_ms(PeerId peer) const = 0;
  // Milliseconds since anything at all (an acknowledgement, a keep-alive) came from the peer.
  virtual std::uint32_t quiet_ms(PeerId peer) const = 0;
  // The descriptor that becomes readable when something arrives, to wait on.
  virtual int socket_fd() const = 0;
  // Packets that did not decode, since the start.
  virtual std::uint64_t refused_packets() const = 0;
  // True once the meeting server that carries this link's packets has gone away (said it
  // closes, or its connection ended) while the link counted on it; never for a link that
  // goes to its peers directly.
  virtual bool server_gone() const { return false; }
  // Bytes sent and received on the wire, headers and acknowledgements included.
  virtual std::uint64_t bytes_sent() const = 0;
  virtual std::uint64_t bytes_received() const = 0;
};

}  // namespace quorvex::net
