#pragma once
// A link straight over UDP with ENet: a host listening on a port, or a client with one
// connection. ENet gives the connection, the reliable channel, the round-trip estimate and
// the timeouts; this gives them as the link's messages and peers, with bounds on everything
// a peer can make it hold.
//
// A host's places are few, and a stranger can take them without a word: a connect that is
// never completed, or one that is and never says who it is. So a host whose places are all
// taken when another connect comes lets go of the oldest such stranger to make room for it:
// a half-open connection first, then one that has said nothing. A peer that has said
// anything the reader takes keeps its place.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/address.h"
#include "net/link.h"

struct _ENetHost;
struct _ENetPeer;

namespace quorvex::net {

// Peers a host takes at once: the other player, every watcher, and one more, so that a
// watcher past the last or a third player hears why it is refused.
constexpr std::size_t kMaxPeers = 1 + kMaxWatchers + 1;
// Packets a second that a peer may send before it counts as a flood and is dropped. Two
// machines unpaced on one computer exchange a few thousand; the lockstep drops a player
// that repeats itself far sooner.
constexpr int kFloodPackets = 20000;

class EnetLink final : public Link {
 public:
  // A host that listens on `port` of every IPv4 address (0: a free one) for up to `peers`
  // peers, or nullptr with `error` set.
  static std::unique_ptr<EnetLink> listen(std::uint16_t port, std::string& error,
                                          std::size_t peers = kMaxPeers);
  // A client with one outgoing connection under way; nullptr with `error` set when the
  // name does not resolve or no socket can be had.
  static std::unique_ptr<EnetLink> connect(const Address& address, std::string& error);
  ~EnetLink() override;
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  std::optional<LinkEvent> poll(std::uint32_t timeout_ms) override;
  void send(PeerId peer, const Message& message, bool reliable) override;
  void flush() override;
  void disconnect_later(PeerId peer) override;
  void drop(PeerId peer) override;
  void drop(PeerId peer, DropReason reason) override;
  std::size_t queued(PeerId peer) const override;
  std::uint32_t round_trip_ms(PeerId peer) const override;
  std::uint32_t round_trip_spread_ms(PeerId peer) const override;
  std::uint32_t quiet_ms(PeerId peer) const override;
  int socket_fd() const override;
  std::uint64_t refused_packets() const override { return refused_; }
  std::uint64_t bytes_sent() const override;
  std::uint64_t bytes_received() const override;

  // The port this host listens on.
  std::uint16_t port() const;

  // Another connection from this host's own socket, under way: to a name (none with `error`
  // set when it does not resolve or no peer is free), or to an IPv4 address in network order.
  PeerId connect_to(const Address& address, std::string& error);
  PeerId connect_to(std::uint32_t ipv4, std::uint16_t port);

  // A peer whose packets are not this program's game messages (a meeting server's): its
  // packets, its connection and its end are kept as raw events rather than polled, and a
  // poll returns early, with nothing, as soon as one is kept. It is never let go to make room.
  struct RawEvent {
    LinkEvent::Kind kind = LinkEvent::Kind::message;
    std::vector<std::uint8_t> bytes;
  };
  void keep_raw(PeerId peer);
  std::optional<RawEvent> take_raw();
  void send_raw(PeerId peer, std::span<const std::uint8_t> bytes, bool reliable);
  // The address and port a peer's packets come from: "192.0.2.7:24601"; empty for none.
  std::string peer_address(PeerId peer) const;
  // The peer's IPv4 address in network order, as ENet keeps it; 0 for a peer that is none.
  std::uint32_t peer_ipv4(PeerId peer) const;
  // Packets up to `bytes` long are taken (a game message at most, unless this says more).
  void take_packets_up_to(std::size_t bytes);
  // One datagram of nothing to an IPv4 address (network order) from this host's socket, that
  // goes `ttl` routers far: enough to open this side's router for answers from there.
  void punch(std::uint32_t ipv4, std::uint16_t port, int ttl);

 private:
  EnetLink(_ENetHost* host, bool listening);
  // Told of every datagram before ENet reads it: a connect that finds every place taken
  // makes room (see above).
  void make_room_for(std::uint32_t host, std::uint16_t port);
  // The half-open connections now, each with when it was first seen.
  void note_half_open();
  // The number of an ENet peer, given it when first seen; and the peer of a number, or
  // nullptr for one gone.
  PeerId id_of(_ENetPeer* peer);
  _ENetPeer* peer_of(PeerId id) const;
  // A peer gone: its number means nothing from now on.
  void forget(_ENetPeer* peer);
  bool flooding(PeerId peer);

  _ENetHost* host_;
  bool listening_;
  std::uint64_t refused_ = 0;
  std::uint32_t next_id_ = 1;
  struct Known {
    _ENetPeer* peer = nullptr;
    std::uint32_t since_ms = 0;
    bool spoken = false;  // it has sent a message the reader took
  };
  std::unordered_map<std::uint32_t, Known> peers_;
  std::unordered_map<_ENetPeer*, std::uint32_t> half_open_;
  // Disconnections of peers let go to make room, told at the next poll.
  std::deque<LinkEvent> pending_;
  struct Rate {
    std::uint32_t window_start = 0;
    int packets = 0;
  };
  std::unordered_map<std::uint32_t, Rate> rates_;
  PeerId raw_peer_ = PeerId::none;
  std::deque<RawEvent> raw_;
};

}  // namespace quorvex::net
