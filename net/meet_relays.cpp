/*
 * Keeps a table of relayed peers under local ids and turns what the server sends about them into a
 * queue of link events. Replies enter through handle, which updates the table and queues events;
 * the caller drains them with next. Outgoing traffic is only built here: wrap, leave and
 * keep_alive return a Relay that the caller must send. A peer must be added before its packets
 * count, and events already queued outlive the peer they name.
 */
#include "net/meet_relays.h"

#include <algorithm>

#include "net/clock.h"

namespace quorvex::net {

PeerId MeetRelays::add(std::uint32_t number) {
  // No game has more peers than a host's player and its watchers, whatever a server says;
  // the server numbers nobody 0.
  if (peers_.size() >= kMaxRelayTargets || number == 0) return PeerId::none;
  // Before join, host_ is 0 and any number passes; after join(7), add(8) gives none.
  if (host_ != 0 && number != host_) return PeerId::none;
  // The table is keyed by id, so a number is found by scanning. Refusing duplicates here lets
  // handle stop at the first match.
  for (const auto& [id, p] : peers_) {
    if (p.number == number) return PeerId::none;
  }
  const auto id = static_cast<PeerId>(next_id_++);
  Peer p;
  p.number = number;
  // Both clocks start now, so a new peer does not look long quiet and its first timed keep-alive
  // waits a full interval.
  p.last_heard = p.last_keep_alive = now_ms();
  peers_[static_cast<std::uint32_t>(id)] = p;
  events_.push_back({LinkEvent::Kind::connected, id, {}, 0});
  return id;
}

// The result says whether the reply was of a kind dealt with here, not whether its packet was
// accepted: a refused packet still gives true.
bool MeetRelays::handle(const MeetReply& reply) {
  if (const auto* r = std::get_if<MeetRelayed>(&reply)) {
    const auto it = std::find_if(peers_.begin(), peers_.end(),
                                 [&](const auto& e) { return e.second.number == r->from; });
    // The link's own packets are picked out before decode, which knows no type 0 and would have
    // them counted as refused.
    if (it != peers_.end() && r->packet.size() == 1 && r->packet[0] == kRelayKeepAlive) {
      it->second.last_heard = now_ms();
      return true;
    }
    if (it != peers_.end() && r->packet.size() == kRelayLeaveBytes &&
        r->packet[0] == kRelayKeepAlive) {
      // The event is queued before the erase, since it reads the id through the iterator.
      events_.push_back(
          {LinkEvent::Kind::disconnected, static_cast<PeerId>(it->first), {}, r->packet[1]});
      peers_.erase(it);
      return true;
    }
    // An unknown sender and a packet that does not decode both end as an empty message, refused in
    // one place.
    auto message = it == peers_.end() ? std::nullopt : decode(r->packet);
    if (!message) {
      ++refused_;
      return true;
    }
    // Only a packet that decoded renews this, so garbage does not make a peer seem alive.
    it->second.last_heard = now_ms();
    // Keep-alives returned earlier, so one never earns another and the two sides cannot answer
    // each other endlessly.
    if ((r->flags & kRelayReliable) != 0) it->second.owed = true;
    timed(it->second, *message, false);
    events_.push_back(
        {LinkEvent::Kind::message, static_cast<PeerId>(it->first), std::move(*message), 0});
    return true;
  }
  if (const auto* g = std::get_if<MeetGone>(&reply)) {
    // Noted even when the host is not, or no longer, in the table.
    if (host_ != 0 && g->peer == host_) host_left_ = true;
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
      if (it->second.number != g->peer) continue;
      events_.push_back({LinkEvent::Kind::disconnected, static_cast<PeerId>(it->first), {}, 0});
      peers_.erase(it);
      break;
    }
    return true;
  }
  if (std::holds_alternative<MeetClosing>(reply) || std::holds_alternative<MeetRefused>(reply)) {
    server_gone();
    return true;
  }
  return false;
}

void MeetRelays::server_gone() {
  for (const auto& [id, p] : peers_) {
    events_.push_back({LinkEvent::Kind::disconnected, static_cast<PeerId>(id), {}, 0});
  }
  peers_.clear();
}

std::uint32_t MeetRelays::number_of(PeerId peer) const {
  const auto it = peers_.find(static_cast<std::uint32_t>(peer));
  return it == peers_.end() ? 0 : it->second.number;
}

// Throws std::out_of_range for a peer not in the table, where the form below skips it.
MeetRelay MeetRelays::wrap(PeerId peer, const Message& message, bool reliable) {
  Peer& p = peers_.at(static_cast<std::uint32_t>(peer));
  timed(p, message, true);
  return MeetRelay{reliable ? kRelayReliable : std::uint8_t{0}, {p.number}, encode(message)};
}

std::optional<MeetRelay> MeetRelays::wrap(std::span<const PeerId> peers, const Message& message,
                                          bool reliable) {
  MeetRelay relay{reliable ? kRelayReliable : std::uint8_t{0}, {}, {}};
  for (const PeerId peer : peers) {
    const auto it = peers_.find(static_cast<std::uint32_t>(peer));
    if (it == peers_.end() || relay.to.size() == kMaxRelayTargets) continue;
    // A peer named twice gets the packet once, and its ping is timed once.
    if (std::find(relay.to.begin(), relay.to.end(), it->second.number) != relay.to.end()) continue;
    timed(it->second, message, true);
    relay.to.push_back(it->second.number);
  }
  if (relay.to.empty()) return std::nullopt;
  relay.packet = encode(message);
  return relay;
}

std::optional<MeetRelay> MeetRelays::leave(PeerId peer, std::uint32_t reason, bool tell) {
  // Read first, because remove erases the entry that holds it.
  const std::uint32_t number = number_of(peer);
  if (number == 0) return std::nullopt;
  remove(peer, tell);
  // A reason past what one byte says is said as none.
  const auto said = static_cast<std::uint8_t>(reason <= 0xFF ? reason : 0);
  return MeetRelay{kRelayReliable, {number}, {kRelayKeepAlive, said}};
}

std::optional<MeetRelay> MeetRelays::keep_alive() {
  MeetRelay relay{0, {}, {kRelayKeepAlive}};
  for (auto& [id, p] : peers_) {
    // Last sent 400 ms ago, a peer is skipped unless owed; one keep-alive then settles all the
    // reliable packets taken since the last.
    if (!p.owed && since(p.last_keep_alive) < kRelayKeepAliveMs) continue;
    p.owed = false;
    p.last_keep_alive = now_ms();
    relay.to.push_back(p.number);
  }
  if (relay.to.empty()) return std::nullopt;
  return relay;
}

void MeetRelays::remove(PeerId peer, bool tell) {
  if (peers_.erase(static_cast<std::uint32_t>(peer)) != 0 && tell) {
    events_.push_back({LinkEvent::Kind::disconnected, peer, {}, 0});
  }
}

std::optional<LinkEvent> MeetRelays::next() {
  if (events_.empty()) return std::nullopt;
  LinkEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void MeetRelays::timed(Peer& p, const Message& message, bool sent) {
  if (!std::holds_alternative<Ping>(message)) return;
  if (sent) {
    p.ping_sent = now_ms();
    p.ping_out = true;
    return;
  }
  // A ping that arrives with none of ours out measures nothing.
  if (!p.ping_out) return;
  const std::uint32_t sample = since(p.ping_sent);
  p.ping_out = false;
  // The first sample is taken whole: 80 ms gives a round trip of 80 and a spread of 40.
  if (!p.timed_once) {
    p.round_trip = sample;
    p.spread = sample / 2;
    p.timed_once = true;
    return;
  }
  // Smoothed as ENet smooths its own.
  const std::uint32_t off = sample > p.round_trip ? sample - p.round_trip : p.round_trip - sample;
  // After 80 and 40, a sample of 120 is off by 40: the round trip becomes (560 + 120) / 8 = 85,
  // the spread (120 + 40) / 4 = 40.
  p.round_trip = (7 * p.round_trip + sample) / 8;
  p.spread = (3 * p.spread + off) / 4;
}

std::uint32_t MeetRelays::round_trip_ms(PeerId peer) const {
  const auto it = peers_.find(static_cast<std::uint32_t>(peer));
  return it == peers_.end() ? 0 : it->second.round_trip;
}
std::uint32_t MeetRelays::round_trip_spread_ms(PeerId peer) const {
  const auto it = peers_.find(static_cast<std::uint32_t>(peer));
  return it == peers_.end() ? 0 : it->second.spread;
}
// An unknown peer gives 0, the same as one heard just now, so ask has first where that matters.
std::uint32_t MeetRelays::quiet_ms(PeerId peer) const {
  const auto it = peers_.find(static_cast<std::uint32_t>(peer));
  return it == peers_.end() ? 0 : since(it->second.last_heard);
}

}  // namespace quorvex::net
