#include "net/sockets/enet_link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <enet/time.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <poll.h>

#include <algorithm>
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
// ENet reads at most 256 datagrams a look at its socket. A flood can leave many more waiting,
// and the kernel drops what no longer fits, the players' packets with the junk: so a poll
// reads until the socket is empty, but no more than this many looks, so that no flood
// starves the game's thread.
constexpr int kReadLooks = 16;
// Room in the kernel for the worst honest burst: every peer's reliable window of the longest
// packets at once (10 peers, 32 packets, 4 KB). The kernel may give less (net.core.rmem_max).
constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;

// The link whose host is being serviced, for ENet's datagram callback, which is told only
// the host: one service at a time on a thread.
thread_local EnetLink* servicing = nullptr;

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

bool half_open(const ENetPeer& peer) {
  return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
         peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

bool start_enet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

}  // namespace

EnetLink::EnetLink(ENetHost* host, bool listening) : host_(host), listening_(listening) {
  host_->maximumPacketSize = kMaxPacketBytes;
  host_->maximumWaitingData = kMaxWaitingBytes;
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferBytes);
  if (listening_) {
    host_->intercept = [](ENetHost* h, ENetEvent*) {
      // A connect's header names no peer: the highest number, with the flags above it.
      if (servicing != nullptr && h->receivedDataLength >= 2) {
        const unsigned id =
            (unsigned{h->receivedData[0]} << 8 | h->receivedData[1]) &
            ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
        if (id == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
          servicing->make_room_for(h->receivedAddress.host, h->receivedAddress.port);
        }
      }
      return 0;
    };
  }
}

EnetLink::~EnetLink() { enet_host_destroy(host_); }

std::unique_ptr<EnetLink> EnetLink::listen(std::uint16_t port, std::string& error,
                                           std::size_t peers) {
  if (!start_enet()) {
    error = "cannot start ENet";
    return nullptr;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  ENetHost* host = enet_host_create(&address, peers, kChannels, 0, 0);
  if (host == nullptr) {
    error =
        "cannot listen on UDP port " + std::to_string(port) + " (is another game hosting there?)";
    return nullptr;
  }
  return std::unique_ptr<EnetLink>(new EnetLink(host, true));
}

std::unique_ptr<EnetLink> EnetLink::connect(const Address& to, std::string& error) {
  if (!start_enet()) {
    error = "cannot start ENet";
    return nullptr;
  }
  ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (host == nullptr) {
    error = "cannot open a UDP socket";
    return nullptr;
  }
  auto link = std::unique_ptr<EnetLink>(new EnetLink(host, false));
  if (link->connect_to(to, error) == PeerId::none) return nullptr;
  return link;
}

PeerId EnetLink::connect_to(const Address& to, std::string& error) {
  ENetAddress address{};
  if (to.host.find(':') != std::string::npos) {
    error = "IPv6 addresses are not taken over UDP: this build's ENet speaks IPv4 only (" +
            to.host + ")";
    return PeerId::none;
  }
  if (enet_address_set_host(&address, to.host.c_str()) != 0) {
    error = "the name " + to.host + " does not resolve";
    return PeerId::none;
  }
  const PeerId peer = connect_to(address.host, to.port);
  if (peer == PeerId::none) error = "cannot connect to " + to.host;
  return peer;
}

PeerId EnetLink::connect_to(std::uint32_t ipv4, std::uint16_t port) {
  ENetAddress address{};
  address.host = ipv4;
  address.port = port;
  ENetPeer* peer = enet_host_connect(host_, &address, kChannels, kProtocolVersion);
  return peer == nullptr ? PeerId::none : id_of(peer);
}

void EnetLink::keep_raw(PeerId peer) {
  raw_peer_ = peer;
  // Nothing it says is a game message, so it must never count as a peer that has not spoken.
  if (auto it = peers_.find(static_cast<std::uint32_t>(peer)); it != peers_.end()) {
    it->second.spoken = true;
  }
}

std::optional<EnetLink::RawEvent> EnetLink::take_raw() {
  if (raw_.empty()) return std::nullopt;
  RawEvent e = std::move(raw_.front());
  raw_.pop_front();
  return e;
}

std::uint32_t EnetLink::peer_ipv4(PeerId id) const {
  const ENetPeer* peer = peer_of(id);
  return peer == nullptr ? 0 : peer->address.host;
}

std::string EnetLink::peer_address(PeerId id) const {
  const ENetPeer* peer = peer_of(id);
  if (peer == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = peer->address.host;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return std::string(text) + ":" + std::to_string(peer->address.port);
}

void EnetLink::take_packets_up_to(std::size_t bytes) { host_->maximumPacketSize = bytes; }

void EnetLink::punch(std::uint32_t ipv4, std::uint16_t port, int ttl) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ipv4;
  to.sin_port = htons(port);
  const int fd = static_cast<int>(host_->socket);
  int was = 64;
  socklen_t n = sizeof was;
  ::getsockopt(fd, IPPROTO_IP, IP_TTL, &was, &n);
  ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  ::sendto(fd, "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::setsockopt(fd, IPPROTO_IP, IP_TTL, &was, sizeof was);
}

PeerId EnetLink::id_of(ENetPeer* peer) {
  if (peer->data == nullptr) {
    const std::uint32_t id = next_id_++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    peers_[id] = Known{peer, now_ms(), false};
  }
  return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
}

ENetPeer* EnetLink::peer_of(PeerId id) const {
  const auto it = peers_.find(static_cast<std::uint32_t>(id));
  return it == peers_.end() ? nullptr : it->second.peer;
}

void EnetLink::forget(ENetPeer* peer) {
  if (peer->data == nullptr) return;
  const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(peer->data));
  peers_.erase(id);
  rates_.erase(id);
  peer->data = nullptr;
}

void EnetLink::note_half_open() {
  std::unordered_map<ENetPeer*, std::uint32_t> now;
  const std::uint32_t t = now_ms();
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    if (!half_open(*p)) continue;
    const auto it = half_open_.find(p);
    now[p] = it == half_open_.end() ? t : it->second;
  }
  half_open_ = std::move(now);
}

void EnetLink::make_room_for(std::uint32_t host, std::uint16_t port) {
  ENetPeer* const begin = host_->peers;
  ENetPeer* const end = host_->peers + host_->peerCount;
  if (std::any_of(begin, end,
                  [](const ENetPeer& p) { return p.state == ENET_PEER_STATE_DISCONNECTED; })) {
    return;
  }
  // A connect sent again by a peer that has its place already.
  if (std::any_of(begin, end, [&](const ENetPeer& p) {
        return p.address.host == host && p.address.port == port;
      })) {
    return;
  }
  note_half_open();
  if (!half_open_.empty()) {
    const auto oldest = std::min_element(
        half_open_.begin(), half_open_.end(),
        [](const auto& a, const auto& b) { return a.second - b.second > 0x8000'0000u; });
    enet_peer_reset(oldest->first);
    half_open_.erase(oldest);
    return;
  }
  const Known* quiet = nullptr;
  for (const auto& [id, known] : peers_) {
    if (known.spoken || known.peer->state != ENET_PEER_STATE_CONNECTED) continue;
    if (quiet == nullptr || known.since_ms - quiet->since_ms > 0x8000'0000u) quiet = &known;
  }
  if (quiet == nullptr) return;
  ENetPeer* peer = quiet->peer;
  LinkEvent gone;
  gone.kind = LinkEvent::Kind::disconnected;
  gone.peer = id_of(peer);
  pending_.push_back(gone);
  enet_peer_disconnect_now(peer, 0);
  forget(peer);
}

bool EnetLink::flooding(PeerId peer) {
  const std::uint32_t now = now_ms();
  Rate& r = rates_.try_emplace(static_cast<std::uint32_t>(peer), Rate{now, 0}).first->second;
  if (now - r.window_start >= kWindowMs) {
    r.window_start = now;
    r.packets = 0;
  }
  return ++r.packets > kFloodPackets;
}

std::optional<LinkEvent> EnetLink::poll(std::uint32_t timeout_ms) {
  if (!pending_.empty()) {
    LinkEvent out = std::move(pending_.front());
    pending_.pop_front();
    return out;
  }
  const std::uint32_t until = now_ms() + timeout_ms;
  if (listening_) note_half_open();
  for (int looks = 1;; ++looks) {
    if (!raw_.empty()) return std::nullopt;
    const std::uint32_t now = now_ms();
    const std::uint32_t wait = static_cast<std::int32_t>(until - now) > 0 ? until - now : 0;
    ENetEvent e;
    servicing = this;
    const int got = enet_host_service(host_, &e, wait);
    servicing = nullptr;
    if (got < 0) return std::nullopt;
    if (got == 0) {
      if (looks < kReadLooks && readable(socket_fd())) continue;
      // Peers let go to make room while ENet read.
      if (pending_.empty()) return std::nullopt;
      LinkEvent out = std::move(pending_.front());
      pending_.pop_front();
      return out;
    }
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
        if (out.peer == raw_peer_ && raw_peer_ != PeerId::none) {
          raw_.push_back({out.kind, {}});
          continue;
        }
        return out;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        out.kind = LinkEvent::Kind::disconnected;
        out.peer = e.peer->data == nullptr ? PeerId::none : id_of(e.peer);
        out.reason = e.data;
        forget(e.peer);
        if (out.peer == raw_peer_ && raw_peer_ != PeerId::none) {
          raw_peer_ = PeerId::none;
          raw_.push_back({out.kind, {}});
          continue;
        }
        return out;
      case ENET_EVENT_TYPE_RECEIVE: {
        out.peer = id_of(e.peer);
        const bool flood = flooding(out.peer);
        const std::span<const std::uint8_t> bytes(e.packet->data, e.packet->dataLength);
        const bool raw = out.peer == raw_peer_;
        if (raw && !flood) raw_.push_back({out.kind, {bytes.begin(), bytes.end()}});
        auto message = flood || raw ? std::nullopt : decode(bytes);
        enet_packet_destroy(e.packet);
        if (flood) {
          enet_peer_disconnect_now(e.peer, 0);
          forget(e.peer);
          out.kind = LinkEvent::Kind::disconnected;
          if (raw) {
            raw_peer_ = PeerId::none;
            raw_.push_back({out.kind, {}});
            continue;
          }
          return out;
        }
        if (raw) continue;
        if (!message) {
          ++refused_;
          continue;
        }
        peers_[static_cast<std::uint32_t>(out.peer)].spoken = true;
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
  if (peer_of(id) != nullptr) send_raw(id, encode(message), reliable);
}

void EnetLink::send_raw(PeerId id, std::span<const std::uint8_t> bytes, bool reliable) {
  ENetPeer* peer = peer_of(id);
  if (peer == nullptr) return;
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(),
                         reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (packet == nullptr) return;
  if (enet_peer_send(peer, reliable ? kReliableChannel : kKeysChannel, packet) != 0) {
    enet_packet_destroy(packet);
  }
}

void EnetLink::flush() { enet_host_flush(host_); }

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
int EnetLink::socket_fd() const { return static_cast<int>(host_->socket); }
std::uint64_t EnetLink::bytes_sent() const { return host_->totalSentData; }
std::uint64_t EnetLink::bytes_received() const { return host_->totalReceivedData; }

}  // namespace quorvex::net
