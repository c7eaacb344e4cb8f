/*
 * Carries game messages over one ENet host, which either listens for peers or holds a single
 * outgoing connection. poll runs ENet and turns its events into LinkEvents, decoding packets on
 * the way; send encodes and queues, and the bytes leave at the next poll or flush. Callers name
 * peers by number: the number lies in peer->data, peers_ leads back to the ENet peer, and id_of
 * and forget must keep the two in step. poll has to be called regularly, or nothing is received or
 * timed out.
 */
#include "net/enet_link.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <mutex>

#include "net/clock.h"

namespace quorvex::net {

namespace {

// Channel 0 carries what must arrive (the handshake, digests, the leaving), in order;
// channel 1 the keys, which repeat themselves until acknowledged and need no retransmission.
constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kKeysChannel = 1;
constexpr std::size_t kChannels = 2;
// Below ENet's own packet limit of 32 MB: no peer makes this host buffer more than this
// waiting for the pieces of a packet.
constexpr std::size_t kMaxWaitingBytes = 64 * 1024;
constexpr std::uint32_t kWindowMs = 1000;

// The first call settles the answer for the whole process: a failed start is not tried again.
bool start_enet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

}  // namespace

EnetLink::EnetLink(ENetHost* host) : host_(host) {
  host_->maximumPacketSize = kMaxPacketBytes;
  host_->maximumWaitingData = kMaxWaitingBytes;
}

EnetLink::~EnetLink() { enet_host_destroy(host_); }

std::unique_ptr<EnetLink> EnetLink::listen(std::uint16_t port, std::string& error) {
  if (!start_enet()) {
    error = "cannot start ENet";
    return nullptr;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  ENetHost* host = enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
  if (host == nullptr) {
    error =
        "cannot listen on UDP port " + std::to_string(port) + " (is another game hosting there?)";
    return nullptr;
  }
  return std::unique_ptr<EnetLink>(new EnetLink(host));
}

std::unique_ptr<EnetLink> EnetLink::connect(const Address& to, std::string& error) {
  if (!start_enet()) {
    error = "cannot start ENet";
    return nullptr;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, to.host.c_str()) != 0) {
    error = "the name " + to.host + " does not resolve";
    return nullptr;
  }
  address.port = to.port;
  ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (host == nullptr) {
    error = "cannot open a UDP socket";
    return nullptr;
  }
  // Made before connecting, so that the error return below destroys the host through it.
  auto link = std::unique_ptr<EnetLink>(new EnetLink(host));
  // Only starts the connection; the connected event comes out of poll. The protocol version
  // travels as the connect data.
  ENetPeer* peer = enet_host_connect(host, &address, kChannels, kProtocolVersion);
  if (peer == nullptr) {
    error = "cannot connect to " + to.host;
    return nullptr;
  }
  // Numbered now, before the connected event, which then finds the same number in place.
  link->id_of(peer);
  return link;
}

PeerId EnetLink::id_of(ENetPeer* peer) {
  // Null marks a peer without a number, so 0 may never be given out as one.
  if (peer->data == nullptr) {
    const std::uint32_t id = next_id_++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    peers_[id] = peer;
  }
  return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
}

ENetPeer* EnetLink::peer_of(PeerId id) const {
  const auto it = peers_.find(static_cast<std::uint32_t>(id));
  return it == peers_.end() ? nullptr : it->second;
}

void EnetLink::forget(ENetPeer* peer) {
  if (peer->data == nullptr) return;
  const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(peer->data));
  peers_.erase(id);
  rates_.erase(id);
  // ENet uses its peer slots again: left in place, the old number would pass to the next
  // connection in this slot.
  peer->data = nullptr;
}

bool EnetLink::flooding(PeerId peer) {
  const std::uint32_t now = now_ms();
  // The first packet opens the window. kFloodPackets packets pass within it and the next one is a
  // flood; the unsigned difference below holds across the clock's wrap.
  Rate& r = rates_.try_emplace(static_cast<std::uint32_t>(peer), Rate{now, 0}).first->second;
  if (now - r.window_start >= kWindowMs) {
    r.window_start = now;
    r.packets = 0;
  }
  return ++r.packets > kFloodPackets;
}

std::optional<LinkEvent> EnetLink::poll(std::uint32_t timeout_ms) {
  const std::uint32_t until = now_ms() + timeout_ms;
  for (;;) {
    const std::uint32_t now = now_ms();
    // The deadline stays put when an unreadable packet sends the loop round again. The signed test
    // holds over the wrap: until 5 and now 4294967291 leave 10 ms. Once the deadline is past, wait
    // is 0 and ENet is only asked for what is there.
    const std::uint32_t wait = static_cast<std::int32_t>(until - now) > 0 ? until - now : 0;
    ENetEvent e;
    const int got = enet_host_service(host_, &e, wait);
    if (got <= 0) return std::nullopt;
    LinkEvent out;
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        out.kind = LinkEvent::Kind::connected;
        out.peer = id_of(e.peer);
        // Sooner than ENet's 30 s, so that a lost link ends the game within its promise;
        // the keys are never throttled away, since they repeat themselves.
        enet_peer_timeout(e.peer, ENET_PEER_TIMEOUT_LIMIT, kSilenceMs, kSilenceMs);
        enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        return out;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        out.kind = LinkEvent::Kind::disconnected;
        // id_of would give a fresh number to a peer that has none, so such a peer is reported as
        // none.
        out.peer = e.peer->data == nullptr ? PeerId::none : id_of(e.peer);
        out.reason = e.data;
        forget(e.peer);
        return out;
      case ENET_EVENT_TYPE_RECEIVE: {
        out.peer = id_of(e.peer);
        // Counted before decoding, so unreadable packets count too and a flooding peer's packet is
        // not decoded.
        const bool flood = flooding(out.peer);
        auto message =
            flood ? std::nullopt
                  : decode(std::span<const std::uint8_t>(e.packet->data, e.packet->dataLength));
        enet_packet_destroy(e.packet);
        if (flood) {
          // disconnect_now raises no event, so the caller's disconnected event is made here.
          enet_peer_disconnect_now(e.peer, 0);
          forget(e.peer);
          out.kind = LinkEvent::Kind::disconnected;
          return out;
        }
        if (!message) {
          ++refused_;
          continue;
        }
        out.kind = LinkEvent::Kind::message;
        out.message = std::move(*message);
        return out;
      }
      case ENET_EVENT_TYPE_NONE:
        return std::nullopt;
    }
  }
}

void EnetLink::send(PeerId id, const Message& message, bool reliable) {
  ENetPeer* peer = peer_of(id);
  if (peer == nullptr) return;
  const std::vector<std::uint8_t> bytes = encode(message);
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(),
                         reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (packet == nullptr) return;
  // ENet owns the packet only once the send succeeds; after a failure it is still ours to destroy.
  if (enet_peer_send(peer, reliable ? kReliableChannel : kKeysChannel, packet) != 0) {
    enet_packet_destroy(packet);
  }
}

void EnetLink::flush() { enet_host_flush(host_); }

// Lets queued packets go first. The number stays valid until poll returns the disconnected event.
void EnetLink::disconnect_later(PeerId id) {
  if (ENetPeer* peer = peer_of(id)) enet_peer_disconnect_later(peer, 0);
}

void EnetLink::drop(PeerId id) {
  ENetPeer* peer = peer_of(id);
  if (peer == nullptr) return;
  // No event follows a disconnection at once: the number is let go here.
  enet_peer_disconnect_now(peer, 0);
  forget(peer);
}

void EnetLink::drop(PeerId id, DropReason reason) {
  // Unlike disconnect_now, this one is acknowledged: the peer hears the reason even when the
  // packet that says it is lost once.
  if (ENetPeer* peer = peer_of(id)) enet_peer_disconnect(peer, static_cast<std::uint32_t>(reason));
}

std::size_t EnetLink::queued(PeerId id) const {
  ENetPeer* peer = peer_of(id);
  if (peer == nullptr) return 0;
  // Commands not yet sent and reliable ones not yet acknowledged; a packet split into pieces
  // counts once for each.
  return enet_list_size(&peer->outgoingCommands) + enet_list_size(&peer->sentReliableCommands);
}

std::uint32_t EnetLink::round_trip_ms(PeerId id) const {
  const ENetPeer* peer = peer_of(id);
  return peer == nullptr ? 0 : peer->roundTripTime;
}
std::uint32_t EnetLink::round_trip_spread_ms(PeerId id) const {
  const ENetPeer* peer = peer_of(id);
  return peer == nullptr ? 0 : peer->roundTripTimeVariance;
}
std::uint32_t EnetLink::quiet_ms(PeerId id) const {
  const ENetPeer* peer = peer_of(id);
  return peer == nullptr ? 0 : ENET_TIME_DIFFERENCE(enet_time_get(), peer->lastReceiveTime);
}
std::uint16_t EnetLink::port() const { return host_->address.port; }
// For waiting on from outside; the link still owns the socket.
int EnetLink::socket_fd() const { return static_cast<int>(host_->socket); }
std::uint64_t EnetLink::bytes_sent() const { return host_->totalSentData; }
std::uint64_t EnetLink::bytes_received() const { return host_->totalReceivedData; }

}  // namespace quorvex::net
