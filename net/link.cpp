/*
 * Carries the game's messages over UDP with ENet. listen and connect make sure ENet is started,
 * open an ENet host and wrap it in a Link, which owns that host until its destructor. From then on
 * poll moves the traffic: it services the host, counts each peer's packets, decodes them and
 * returns one event at a time, while send only queues for the next poll or flush. Reading
 * addresses, listing the local ones and choosing the input delay need no Link.
 */
#include "net/link.h"

#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <arpa/inet.h>
#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/clock.h"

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

// The first call decides for the whole process: a failed start is remembered, and later calls
// return false without trying again.
bool start_enet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

// ENet gives a new host its own, larger limits, so the constructor calls this before the host is
// first serviced.
void bound(ENetHost* host) {
  host->maximumPacketSize = kMaxPacketBytes;
  host->maximumWaitingData = kMaxWaitingBytes;
}

}  // namespace

// The whole text must be the number: from_chars stops at the first character that is no digit, so
// "80x" fails the end check, while an empty text or an overflow sets ec. Port 0 passes only with
// `any`.
std::optional<std::uint16_t> parse_port(std::string_view text, bool any) {
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port > 65535 ||
      (port == 0 && !any)) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

std::optional<Address> parse_address(std::string_view text, std::string& error) {
  if (!text.empty() && text.front() == '[') {
    error = "IPv6 addresses are not taken: this build's ENet speaks IPv4 only (" +
            std::string(text) + ")";
    return std::nullopt;
  }
  Address a;
  // Splitting at the last colon leaves any earlier one in the host, where the check below refuses
  // it: "a:b:80" gives the host "a:b". Without a colon the whole text is the host and the port
  // keeps its default.
  const auto colon = text.rfind(':');
  a.host = std::string(text.substr(0, colon));
  if (colon != std::string_view::npos) {
    const auto port = parse_port(text.substr(colon + 1), false);
    if (!port) {
      error = "the port in " + std::string(text) + " is not a number from 1 to 65535";
      return std::nullopt;
    }
    a.port = *port;
  }
  if (a.host.empty() || a.host.find(':') != std::string::npos) {
    error = "\"" + std::string(text) + "\" is not ADDRESS[:PORT]";
    return std::nullopt;
  }
  return a;
}

Link::Link(ENetHost* host) : host_(host) { bound(host_); }

Link::~Link() { enet_host_destroy(host_); }

std::unique_ptr<Link> Link::listen(std::uint16_t port, std::string& error) {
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
  return std::unique_ptr<Link>(new Link(host));
}

std::unique_ptr<Link> Link::connect(const Address& to, std::string& error) {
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
  // No local address and a single peer slot: this host only calls out, and the system picks its
  // port.
  ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (host == nullptr) {
    error = "cannot open a UDP socket";
    return nullptr;
  }
  auto link = std::unique_ptr<Link>(new Link(host));
  // This only begins the connection; success shows later as a connected event from poll. The
  // protocol version travels along as the connect data. On failure the unique_ptr destroys the
  // host.
  if (enet_host_connect(host, &address, kChannels, kProtocolVersion) == nullptr) {
    error = "cannot connect to " + to.host;
    return nullptr;
  }
  return link;
}

// Counts packets in windows of a second, the first opening at the peer's first packet. Exactly
// kFloodPackets in one window still pass; the next one returns true. The unsigned subtraction
// stays right when the clock wraps.
bool Link::flooding(PeerId peer) {
  const std::uint32_t now = now_ms();
  auto it =
      std::find_if(rates_.begin(), rates_.end(), [peer](const Rate& r) { return r.peer == peer; });
  if (it == rates_.end()) {
    rates_.push_back({peer, now, 0});
    it = rates_.end() - 1;
  }
  if (now - it->window_start >= 1000) {
    it->window_start = now;
    it->packets = 0;
  }
  return ++it->packets > kFloodPackets;
}

std::optional<LinkEvent> Link::poll(std::uint32_t timeout_ms) {
  const std::uint32_t until = now_ms() + timeout_ms;
  for (;;) {
    const std::uint32_t now = now_ms();
    // The signed difference survives the clock's wrap: with until at 5 and now at 4294967290 the
    // wait is 11 ms. Once the deadline has passed the wait is 0, which still services the host
    // once.
    const std::uint32_t wait = static_cast<std::int32_t>(until - now) > 0 ? until - now : 0;
    ENetEvent e;
    const int got = enet_host_service(host_, &e, wait);
    // Nothing in time (0) and an ENet error (negative) look the same to the caller.
    if (got <= 0) return std::nullopt;
    LinkEvent out;
    out.peer = e.peer;
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        out.kind = LinkEvent::Kind::connected;
        // Sooner than ENet's 30 s, so that a lost link ends the game within its promise;
        // the keys are never throttled away, since they repeat themselves.
        enet_peer_timeout(e.peer, ENET_PEER_TIMEOUT_LIMIT, kSilenceMs, kSilenceMs);
        enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        return out;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        out.kind = LinkEvent::Kind::disconnected;
        out.reason = e.data;
        // ENet reuses its peer slots, so a count left here would be charged to the next peer in
        // this one.
        rates_.erase(std::remove_if(rates_.begin(), rates_.end(),
                                    [&e](const Rate& r) { return r.peer == e.peer; }),
                     rates_.end());
        return out;
      case ENET_EVENT_TYPE_RECEIVE: {
        // Counted before decoding, so packets that do not decode count too, and one over the limit
        // costs no decoding.
        const bool flood = flooding(e.peer);
        auto message =
            flood ? std::nullopt
                  : decode(std::span<const std::uint8_t>(e.packet->data, e.packet->dataLength));
        // The receive event hands over the packet. It is freed after decode has read its bytes and
        // before the branches, so that no path leaks it.
        enet_packet_destroy(e.packet);
        if (flood) {
          // disconnect_now raises no event on this side, so the disconnection is reported here by
          // hand, with the reason left at 0.
          enet_peer_disconnect_now(e.peer, 0);
          out.kind = LinkEvent::Kind::disconnected;
          return out;
        }
        if (!message) {
          ++refused_;
          // Goes round again with only what is left of the timeout, so bad packets cannot stretch
          // the wait.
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

void Link::send(PeerId peer, const Message& message, bool reliable) {
  const std::vector<std::uint8_t> bytes = encode(message);
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(),
                         reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (packet == nullptr) return;
  // ENet takes over the packet only when the send succeeds; otherwise it is still ours to free.
  // The caller is not told of a failure.
  if (enet_peer_send(peer, reliable ? kReliableChannel : kKeysChannel, packet) != 0) {
    enet_packet_destroy(packet);
  }
}

void Link::flush() { enet_host_flush(host_); }
void Link::disconnect_later(PeerId peer) { enet_peer_disconnect_later(peer, 0); }
// No disconnected event follows from poll, so a caller that keeps its own list of peers must
// remove this one itself, as host_game does.
void Link::drop(PeerId peer) { enet_peer_disconnect_now(peer, 0); }
void Link::drop(PeerId peer, DropReason reason) {
  // Unlike disconnect_now, this one is acknowledged: the peer hears the reason even when the
  // packet that says it is lost once.
  enet_peer_disconnect(peer, static_cast<std::uint32_t>(reason));
}
// Counts ENet's commands, not messages: a message split into fragments counts once for each. Both
// lists are walked on every call.
std::size_t Link::queued(PeerId peer) const {
  return enet_list_size(&peer->outgoingCommands) + enet_list_size(&peer->sentReliableCommands);
}

std::uint32_t Link::round_trip_ms(PeerId peer) const { return peer->roundTripTime; }
std::uint32_t Link::round_trip_spread_ms(PeerId peer) const { return peer->roundTripTimeVariance; }
std::uint16_t Link::port() const { return host_->address.port; }
int Link::socket_fd() const { return static_cast<int>(host_->socket); }
std::uint64_t Link::bytes_sent() const { return host_->totalSentData; }
std::uint64_t Link::bytes_received() const { return host_->totalReceivedData; }
// A 32-bit count of milliseconds that wraps after about 49.7 days, so compare two readings by
// their difference, never directly.
std::uint32_t Link::now_ms() { return enet_time_get(); }

std::vector<std::string> local_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface may have no address at all, so the null check must come before the family is
    // read.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) out.emplace_back(text);
  }
  freeifaddrs(list);
  // unique removes only neighbours that are equal, so the sort must come first. The order is that
  // of text, not of numbers.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int delay_for(std::uint32_t round_trip_ms, std::uint32_t spread_ms) {
  // One way is taken as half the round trip, with the spread added for jitter: 80 ms and a spread
  // of 10 give 50 ms to cover.
  const std::int64_t cover_ms = round_trip_ms / 2 + std::int64_t{spread_ms};
  const std::int64_t tick_ms_scaled = kTickDivisor * 1000;  // a tick is this / kTimerHz ms
  // Adding the divisor less one rounds up, so a tick partly needed is waited for in full.
  // Multiplying before dividing keeps the fraction of a millisecond in a tick's length.
  const std::int64_t ticks = (cover_ms * kTimerHz + tick_ms_scaled - 1) / tick_ms_scaled;
  return static_cast<int>(std::clamp<std::int64_t>(ticks, kMinDelay, kMaxDelay));
}

}  // namespace quorvex::net
