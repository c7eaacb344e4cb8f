#pragma once
// A link in the test's hands: the events it gives are the test's script, and everything sent
// through it is kept for the test to read. It waits for nothing; a peer's numbers are the
// test's own.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "net/link.h"

namespace quorvex::net::test {

class FakeLink final : public Link {
 public:
  struct Sent {
    PeerId peer;
    Message message;
    bool reliable;
  };

  void connect(PeerId peer) { incoming.push_back({LinkEvent::Kind::connected, peer, {}, 0}); }
  void arrive(PeerId peer, Message message) {
    incoming.push_back({LinkEvent::Kind::message, peer, std::move(message), 0});
  }
  void disconnect(PeerId peer, std::uint32_t reason = 0) {
    incoming.push_back({LinkEvent::Kind::disconnected, peer, {}, reason});
  }
  // The messages of one type sent to `peer`, in order.
  template <class T>
  std::vector<T> sent_to(PeerId peer) const {
    std::vector<T> out;
    for (const Sent& s : sent) {
      if (const T* m = std::get_if<T>(&s.message); m != nullptr && s.peer == peer) {
        out.push_back(*m);
      }
    }
    return out;
  }
  bool dropped(PeerId peer) const {
    for (const auto& [p, reason] : drops) {
      if (p == peer) return true;
    }
    return false;
  }

  std::optional<LinkEvent> poll(std::uint32_t) override {
    if (incoming.empty()) return std::nullopt;
    LinkEvent e = std::move(incoming.front());
    incoming.pop_front();
    return e;
  }
  void send(PeerId peer, const Message& message, bool reliable) override {
    sent.push_back({peer, message, reliable});
    if (on_send) on_send(peer, message);
  }
  // Recorded as one packet to several peers, then as a message to each.
  void send_many(std::span<const PeerId> peers, const Message& message, bool reliable) override {
    fanned.emplace_back(peers.begin(), peers.end());
    for (const PeerId peer : peers) send(peer, message, reliable);
  }
  void flush() override {}
  void disconnect_later(PeerId peer) override { later.push_back(peer); }
  void drop(PeerId peer) override { drops.emplace_back(peer, DropReason::none); }
  void drop(PeerId peer, DropReason reason) override { drops.emplace_back(peer, reason); }
  std::size_t queued(PeerId peer) const override {
    const auto it = queue.find(peer);
    return it == queue.end() ? 0 : it->second;
  }
  std::uint32_t round_trip_ms(PeerId) const override { return 1; }
  std::uint32_t round_trip_spread_ms(PeerId) const override { return 0; }
  std::uint32_t quiet_ms(PeerId peer) const override {
    const auto it = quiet.find(peer);
    return it == quiet.end() ? 0 : it->second;
  }
  int socket_fd() const override { return -1; }
  std::uint64_t refused_packets() const override { return 0; }
  std::uint64_t bytes_sent() const override { return 0; }
  std::uint64_t bytes_received() const override { return 0; }

  std::deque<LinkEvent> incoming;
  std::vector<Sent> sent;
  std::vector<std::vector<PeerId>> fanned;
  std::vector<std::pair<PeerId, DropReason>> drops;
  std::vector<PeerId> later;
  std::map<PeerId, std::size_t> queue;
  std::map<PeerId, std::uint32_t> quiet;
  // Told of each message sent, to answer it as a scripted peer would.
  std::function<void(PeerId, const Message&)> on_send;
};

}  // namespace quorvex::net::test
