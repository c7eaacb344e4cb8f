#include "net/sockets/meet_link.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "net/clock.h"
#include "net/sockets/interfaces.h"

namespace quorvex::net {

namespace {

constexpr std::uint32_t kAskPollMs = 20;
// The host's first packets to a joiner: more than one, in case one is lost.
constexpr int kPunches = 3;
// How many introduced machines' addresses a host remembers: far more than come in one game.
constexpr std::size_t kMaxIntroduced = 64;

// This machine's own addresses at home with the game's port, for a machine at the same home.
std::vector<MeetEndpoint> home_endpoints(std::uint16_t port) {
  std::vector<MeetEndpoint> out;
  for (const std::string& a : local_addresses()) {
    in_addr x{};
    if (::inet_pton(AF_INET, a.c_str(), &x) != 1) continue;
    const MeetEndpoint e = ipv4_endpoint(ntohl(x.s_addr), port);
    if (!at_home(e)) continue;
    if (out.size() == kMaxLocalEndpoints) break;
    out.push_back(e);
  }
  return out;
}

// True when `host` has an address of either family.
bool resolves(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  ::freeaddrinfo(found);
  return true;
}

// An IPv4 endpoint's address as ENet takes it, in network order.
std::uint32_t network_order(const MeetEndpoint& e) {
  std::uint32_t v = 0;
  std::memcpy(&v, e.address.data(), 4);
  return v;
}

}  // namespace

MeetLink::MeetLink(std::unique_ptr<EnetLink> enet, PeerId server, std::string server_text)
    : enet_(std::move(enet)), server_(server), server_text_(std::move(server_text)) {
  enet_->take_packets_up_to(kMaxMeetPacketBytes);
  enet_->keep_raw(server_);
}

MeetLink::MeetLink(std::unique_ptr<MeetWebSocket> ws, std::string server_text)
    : ws_(std::move(ws)), server_text_(std::move(server_text)) {}

MeetLink::~MeetLink() {
  // The server hears at once that this game has gone, rather than after its silence.
  if (!server_gone_ && !server_left_) leave_server();
}

void MeetLink::leave_server() {
  if (ws_) {
    ws_->close();
    return;
  }
  enet_->drop(server_);
  enet_->flush();
}

std::optional<EnetLink::RawEvent> MeetLink::take_server() {
  return ws_ ? ws_->take() : enet_->take_raw();
}

std::unique_ptr<MeetLink> MeetLink::open(const Address& server, std::uint16_t port,
                                         std::size_t peers, std::string& error,
                                         const std::function<bool()>& give_up) {
  auto enet = EnetLink::listen(port, error, peers);
  if (!enet) return nullptr;
  std::string udp_error;
  const PeerId s = enet->connect_to(server, udp_error);
  if (s != PeerId::none) {
    auto link = std::unique_ptr<MeetLink>(new MeetLink(std::move(enet), s, address_text(server)));
    const std::uint32_t deadline = now_ms() + kMeetUdpTryMs;
    while (!reached(deadline)) {
      if (give_up && give_up()) {
        error.clear();
        return nullptr;
      }
      // Nobody should come before the server has introduced anyone.
      if (const auto e = link->enet_->poll(kAskPollMs);
          e && e->kind == LinkEvent::Kind::connected) {
        link->enet_->drop(e->peer);
      }
      const auto raw = link->enet_->take_raw();
      if (raw && raw->kind == LinkEvent::Kind::connected) {
        link->server_up_ = true;
        return link;
      }
      if (raw && raw->kind == LinkEvent::Kind::disconnected) break;
    }
    link->enet_->drop(s);
    link->enet_->flush();
    link->server_left_ = true;
  }
  // No UDP to the server: by WebSocket, on the same port over TCP, unless the name has no
  // address at all, which is said as it stands.
  if (!resolves(server.host)) {
    error = "the name " + server.host + " does not resolve";
    return nullptr;
  }
  auto ws = MeetWebSocket::connect(server, error);
  if (!ws) return nullptr;
  return std::unique_ptr<MeetLink>(new MeetLink(std::move(ws), address_text(server)));
}

std::unique_ptr<MeetLink> MeetLink::host(const Address& server, std::uint16_t port,
                                         std::string& error, const std::function<bool()>& give_up) {
  auto link = open(server, port, kMaxPeers + 1, error, give_up);
  if (!link) return nullptr;
  const auto reply =
      link->ask(MeetRegister{kMeetVersion, link->enet_ ? home_endpoints(link->enet_->port())
                                                       : std::vector<MeetEndpoint>{}},
                error, give_up);
  if (!reply) return nullptr;
  if (const auto* r = std::get_if<MeetRegistered>(&*reply)) {
    link->code_ = r->code;
    link->keep_alive_ms_ =
        std::clamp<std::uint32_t>(r->keep_alive_seconds, 1, kKeepAliveSeconds) * 1000;
    return link;
  }
  if (const auto* r = std::get_if<MeetRefused>(&*reply)) {
    error = refusal_text(r->reason, nullptr);
  } else {
    error = meet_no_answer_text(link->server_text_);
  }
  return nullptr;
}

std::unique_ptr<MeetLink> MeetLink::join(const Address& server, const MeetCode& code, MeetRole role,
                                         std::string& error, const std::function<bool()>& give_up) {
  // The server and the host at each address tried: nobody else gets in.
  auto link = open(server, 0, 2 + kMaxLocalEndpoints, error, give_up);
  if (!link) return nullptr;
  const auto reply = link->ask(
      MeetLookup{kMeetVersion, role, code,
                 link->enet_ ? home_endpoints(link->enet_->port()) : std::vector<MeetEndpoint>{}},
      error, give_up);
  if (!reply) return nullptr;
  const auto* intro = std::get_if<MeetIntroduce>(&*reply);
  if (intro == nullptr || intro->role != MeetRole::host) {
    const auto* r = std::get_if<MeetRefused>(&*reply);
    error = r != nullptr ? refusal_text(r->reason, &code) : meet_no_answer_text(link->server_text_);
    return nullptr;
  }
  link->joiner_ = true;
  link->host_number_ = intro->peer;
  link->relays_.join(intro->peer);
  // At its public address and, at the same home, at each of its own at once: a router that
  // does not send a packet for its own public address back inside leaves only the latter.
  for (const MeetEndpoint& e :
       link->enet_ ? direct_endpoints(*intro) : std::vector<MeetEndpoint>{}) {
    const PeerId p = link->enet_->connect_to(network_order(e), e.port);
    if (p != PeerId::none) link->tries_.push_back(p);
  }
  if (!link->tries_.empty()) {
    link->trying_ = true;
    link->try_until_ = now_ms() + kDirectTryMs;
  } else {
    link->send_server(MeetGoRelay{link->host_number_});
  }
  return link;
}

std::optional<MeetReply> MeetLink::ask(const MeetRequest& request, std::string& error,
                                       const std::function<bool()>& give_up) {
  const std::uint32_t deadline = now_ms() + kMeetAnswerMs;
  if (server_up_) send_server(request);
  while (!reached(deadline)) {
    if (give_up && give_up()) {
      error.clear();
      return std::nullopt;
    }
    if (ws_) {
      ws_->wait(kAskPollMs);
    } else if (const auto e = enet_->poll(kAskPollMs); e && e->kind == LinkEvent::Kind::connected) {
      // Nobody should come before the server has introduced anyone.
      enet_->drop(e->peer);
    }
    while (auto raw = take_server()) {
      switch (raw->kind) {
        case LinkEvent::Kind::connected:
          server_up_ = true;
          send_server(request);
          continue;
        case LinkEvent::Kind::disconnected:
          server_gone_ = true;
          error = meet_no_answer_text(server_text_);
          return std::nullopt;
        case LinkEvent::Kind::message:
          break;
      }
      auto reply = decode_meet_reply(raw->bytes);
      if (!reply) {
        ++refused_;
      } else if (!std::holds_alternative<MeetKeepAlive>(*reply)) {
        return reply;
      }
    }
  }
  error = meet_no_answer_text(server_text_);
  return std::nullopt;
}

void MeetLink::send_server(const MeetRequest& request, bool reliable) {
  if (server_gone_) return;
  if (ws_) {
    ws_->send(encode_meet(request), reliable);
  } else {
    enet_->send_raw(server_, encode_meet(request), reliable);
  }
  last_to_server_ = now_ms();
}

bool MeetLink::relayed(PeerId peer) const { return relays_.has(peer); }

std::string MeetLink::way_to(PeerId peer) const {
  if (relayed(peer) || !enet_) return "through the meeting server";
  return "direct to " + enet_->peer_address(peer);
}

void MeetLink::set_say(std::function<void(const std::string&)> say) { say_ = std::move(say); }

void MeetLink::give_up_tries() {
  for (const PeerId p : tries_) enet_->drop(p);
  tries_.clear();
  trying_ = false;
}

void MeetLink::go_relay() {
  give_up_tries();
  send_server(MeetGoRelay{host_number_});
}

void MeetLink::server_lost() {
  if (server_gone_ || server_left_) return;
  server_gone_ = true;
  held_.clear();
  relays_.server_gone();
  if (say_) say_(std::string(kMeetWentAway));
}

void MeetLink::handle(const MeetReply& reply) {
  if (const auto* intro = std::get_if<MeetIntroduce>(&reply)) {
    // A joiner or a watcher for this host: open this side's router toward it, then tell the
    // server, which tells the joiner to connect. One that came by WebSocket asks for the
    // server's relay itself.
    if (joiner_ || intro->role == MeetRole::host) return;
    const auto to = direct_endpoints(*intro);
    // Whoever comes straight in comes from one of these: a machine that was not introduced
    // has not given the code. By address alone, as a router that picks a new port for each
    // destination shows another port to this host than to the server.
    for (const MeetEndpoint& e : to) {
      if (std::find(introduced_.begin(), introduced_.end(), network_order(e)) !=
          introduced_.end()) {
        continue;
      }
      introduced_.push_back(network_order(e));
      if (introduced_.size() > kMaxIntroduced) introduced_.pop_front();
    }
    if (!to.empty()) {
      // A host by WebSocket has no socket to open: its part is done all the same.
      for (int i = 0; enet_ && i < kPunches; ++i) {
        for (const MeetEndpoint& e : to) enet_->punch(network_order(e), e.port, kPunchTtl);
      }
      send_server(MeetPunched{intro->peer});
    }
    return;
  }
  if (const auto* r = std::get_if<MeetRelaying>(&reply)) {
    relays_.add(r->peer);
    return;
  }
  if (const auto* g = std::get_if<MeetGone>(&reply)) {
    relays_.handle(reply);
    if (joiner_ && trying_ && g->peer == host_number_) {
      // The host is gone before any try stood: the link's one connection ends, once.
      pending_.push_back({LinkEvent::Kind::disconnected, tries_.front(), {}, 0});
      give_up_tries();
    }
    if (relays_.host_left()) server_left_ = true;
    return;
  }
  // Closing, or a refusal in the middle of a game: the server carries nothing more.
  if (std::holds_alternative<MeetClosing>(reply) || std::holds_alternative<MeetRefused>(reply)) {
    server_lost();
    return;
  }
  relays_.handle(reply);
}

void MeetLink::handle_server_raw() {
  while (auto raw = take_server()) {
    if (raw->kind == LinkEvent::Kind::disconnected) {
      server_lost();
    } else if (raw->kind == LinkEvent::Kind::message) {
      if (auto reply = decode_meet_reply(raw->bytes)) {
        handle(*reply);
      } else {
        ++refused_;
      }
    }
  }
}

void MeetLink::release() {
  const std::uint32_t now = now_ms();
  const std::uint64_t grown =
      budget_ + static_cast<std::uint64_t>(now - refilled_) * kRelayBytesPerSecond / 1000;
  if (grown > budget_) {
    budget_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, kRelayBurstBytes));
    refilled_ = now;
  }
  // The server counts a packet it fans out once, as the budget does.
  while (!held_.empty() && held_.front().packet.size() <= budget_) {
    budget_ -= static_cast<std::uint32_t>(held_.front().packet.size());
    send_server(std::move(held_.front()));
    held_.pop_front();
  }
}

void MeetLink::relay(MeetRelay relay) {
  release();
  const bool reliable = (relay.flags & kRelayReliable) != 0;
  if (reliable && (!held_.empty() || relay.packet.size() > budget_)) {
    held_.push_back(std::move(relay));
    return;
  }
  if (!held_.empty() || relay.packet.size() > budget_) return;
  budget_ -= static_cast<std::uint32_t>(relay.packet.size());
  send_server(relay, reliable);
}

void MeetLink::tend() {
  if (trying_ && reached(try_until_)) go_relay();
  if (!held_.empty()) release();
  if (auto keep_alive = relays_.keep_alive()) relay(std::move(*keep_alive));
  // Through the server, a side must be heard within seconds even when the game sends
  // nothing (a watcher waiting for the game to start); otherwise every keep-alive period.
  const std::uint32_t quiet_allowed = relays_.empty() ? keep_alive_ms_ : kRelayedKeepAliveMs;
  if (!server_gone_ && !server_left_ && since(last_to_server_) >= quiet_allowed) {
    send_server(MeetKeepAlive{});
  }
}

std::optional<LinkEvent> MeetLink::poll(std::uint32_t timeout_ms) {
  const std::uint32_t until = now_ms() + timeout_ms;
  for (;;) {
    tend();
    if (!pending_.empty()) {
      LinkEvent e = std::move(pending_.front());
      pending_.pop_front();
      return e;
    }
    if (auto e = relays_.next()) return e;
    std::uint32_t wait = static_cast<std::int32_t>(until - now_ms()) > 0 ? until - now_ms() : 0;
    if (trying_) wait = std::min(wait, std::max<std::uint32_t>(1, try_until_ - now_ms()));
    // Held packets go as the budget grows back.
    if (!held_.empty()) wait = std::min<std::uint32_t>(wait, 5);
    std::optional<LinkEvent> e;
    if (ws_) {
      ws_->wait(wait);
    } else {
      e = enet_->poll(wait);
    }
    handle_server_raw();
    if (e && joiner_) {
      const auto tried = std::find(tries_.begin(), tries_.end(), e->peer);
      if (tried != tries_.end() && e->kind == LinkEvent::Kind::connected) {
        // The first try that stands is the game's; the others go at once, so that the host
        // holds no second place for this joiner.
        direct_ = e->peer;
        tries_.erase(tried);
        give_up_tries();
        send_server(MeetDirect{host_number_});
        // The server has done its part: it holds nothing for this joiner any longer.
        enet_->disconnect_later(server_);
        server_left_ = true;
      } else if (tried != tries_.end()) {
        // A try that failed of itself; through the server when it was the last.
        tries_.erase(tried);
        if (tries_.empty()) go_relay();
        e.reset();
      } else if (e->peer != direct_) {
        // Only the host this joiner was introduced to comes straight in.
        if (e->kind == LinkEvent::Kind::connected) enet_->drop(e->peer);
        e.reset();
      } else if (e->kind == LinkEvent::Kind::disconnected) {
        direct_ = PeerId::none;
      }
    } else if (e && e->kind == LinkEvent::Kind::connected &&
               std::find(introduced_.begin(), introduced_.end(), enet_->peer_ipv4(e->peer)) ==
                   introduced_.end()) {
      // A host met by a code takes only those the server introduced.
      enet_->drop(e->peer);
      e.reset();
    }
    if (e) return e;
    if (pending_.empty() && !relays_.pending() && reached(until)) return std::nullopt;
  }
}

void MeetLink::send(PeerId peer, const Message& message, bool reliable) {
  if (!relays_.has(peer)) {
    if (enet_) enet_->send(peer, message, reliable);
    return;
  }
  relay(relays_.wrap(peer, message, reliable));
}

void MeetLink::send_many(std::span<const PeerId> peers, const Message& message, bool reliable) {
  for (const PeerId peer : peers) {
    if (!relays_.has(peer) && enet_) enet_->send(peer, message, reliable);
  }
  if (auto fanned = relays_.wrap(peers, message, reliable)) relay(std::move(*fanned));
}

void MeetLink::flush() {
  if (ws_) {
    ws_->flush();
  } else {
    enet_->flush();
  }
}

void MeetLink::leave(PeerId peer, DropReason reason, bool at_once, bool tell) {
  const std::uint32_t number = relays_.number_of(peer);
  auto word = relays_.leave(peer, static_cast<std::uint32_t>(reason), tell);
  if (!word) return;
  if (!at_once) {
    relay(std::move(*word));
    return;
  }
  // What waited for the peer goes nowhere now; the word that it is let go goes first.
  for (MeetRelay& h : held_) std::erase(h.to, number);
  std::erase_if(held_, [](const MeetRelay& h) { return h.to.empty(); });
  send_server(*word);
}

void MeetLink::disconnect_later(PeerId peer) {
  if (relays_.has(peer)) {
    leave(peer, DropReason::none, false, true);
  } else if (enet_) {
    enet_->disconnect_later(peer);
  }
}

void MeetLink::drop(PeerId peer) {
  // As ENet's disconnection at once: the peer is told, and no event follows here.
  if (relays_.has(peer)) {
    leave(peer, DropReason::none, true, false);
  } else if (enet_) {
    enet_->drop(peer);
  }
}

void MeetLink::drop(PeerId peer, DropReason reason) {
  if (relays_.has(peer)) {
    leave(peer, reason, true, true);
  } else if (enet_) {
    enet_->drop(peer, reason);
  }
}

std::size_t MeetLink::queued(PeerId peer) const {
  if (!relays_.has(peer)) return enet_ ? enet_->queued(peer) : 0;
  // Those waiting for the budget: the server's own queue is every relayed peer's at once,
  // and says nothing of this one.
  const std::uint32_t number = relays_.number_of(peer);
  return static_cast<std::size_t>(
      std::count_if(held_.begin(), held_.end(), [&](const MeetRelay& h) {
        return std::find(h.to.begin(), h.to.end(), number) != h.to.end();
      }));
}

std::uint32_t MeetLink::round_trip_ms(PeerId peer) const {
  if (!relays_.has(peer)) return enet_ ? enet_->round_trip_ms(peer) : 0;
  return relays_.round_trip_ms(peer);
}
std::uint32_t MeetLink::round_trip_spread_ms(PeerId peer) const {
  if (!relays_.has(peer)) return enet_ ? enet_->round_trip_spread_ms(peer) : 0;
  return relays_.round_trip_spread_ms(peer);
}
std::uint32_t MeetLink::quiet_ms(PeerId peer) const {
  if (!relays_.has(peer)) return enet_ ? enet_->quiet_ms(peer) : 0;
  return relays_.quiet_ms(peer);
}
int MeetLink::socket_fd() const { return ws_ ? ws_->socket_fd() : enet_->socket_fd(); }
std::uint64_t MeetLink::refused_packets() const {
  return (enet_ ? enet_->refused_packets() : 0) + refused_ + relays_.refused_packets();
}
std::uint64_t MeetLink::bytes_sent() const { return ws_ ? ws_->bytes_sent() : enet_->bytes_sent(); }
std::uint64_t MeetLink::bytes_received() const {
  return ws_ ? ws_->bytes_received() : enet_->bytes_received();
}

}  // namespace quorvex::net
