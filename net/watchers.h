#pragma once
// Watchers: machines that run the host's game from its start without a seat in it. The host
// keeps every input its game has entered and sends each watcher all of them in order, in feed
// packets, from whenever it joins: its game catches up, then follows a few ticks behind.
// Nothing a watcher sends reaches the game, and none of this waits for a watcher: a watcher
// whose packets pile up is dropped, with the reason, rather than slowing the players.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/tick_input.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/protocol.h"

namespace quorvex::net {

// The inputs a host keeps for its watchers: some hours of the fastest typing two players
// manage, in some 16 MB (an input is kept in 16 bytes). A game past it takes no more
// watchers, and those watching are let go.
constexpr std::size_t kMaxWatchedEvents = 1'000'000;
// A watcher from which nothing at all has come for this long (not even the acknowledgement
// of a feed or of the link's keep-alive, sent twice a second) has stopped taking the game and
// is dropped as too slow, before the link would time it out unheard. Once the game has ended,
// the host waits this long at most for one, so that no stopped watcher holds its end.
constexpr std::uint32_t kWatcherQuietMs = 2000;
constexpr std::uint32_t kWatcherQuietAtEndMs = 300;

// The host's side: every watcher of one game.
class Watchers final : public InputObserver {
 public:
  // `ours`: the host's Hello, which a watcher's must match; `start`: the game's.
  // `say` is told of watchers coming and going.
  Watchers(Link& link, Hello ours, Start start, std::function<void(const std::string&)> say = {});

  // A watcher the handshake took before the game started, and a peer that had connected and
  // not yet said who it is.
  void adopt(PeerId peer);
  void expect(PeerId peer);
  // An event from a peer that is not the other player: a watcher arriving, asking, leaving.
  void handle(const LinkEvent& event);

  void entered(std::int64_t tick, const TickInput& input) override;
  // Every input at ticks before `tick` has entered.
  void tick_started(std::int64_t tick);
  // Sends each watcher what it is due, within its queue's bounds; drops one that falls behind.
  void pump();

  // The game has ended with every input at ticks up to `through` entered.
  void end(std::int64_t through);
  // Every watcher has every input, and has acknowledged it.
  bool drained() const;
  // Tells every watcher that the game ended and why, and lets it go.
  void leave(const Leave& leave);
  std::size_t watching() const { return watchers_.size(); }

 private:
  // An input as the history keeps it.
  struct Kept {
    std::int64_t tick = 0;
    std::array<char, 2> key{};
    std::uint8_t size = 0;
    bool close = false;
  };
  static FeedEvent event_of(const Kept& kept);
  struct Watcher {
    PeerId peer = PeerId::none;
    bool taken = false;          // its Hello matched and it has the game's Start
    std::uint32_t since_ms = 0;  // when it connected, for one that never says Hello
    std::size_t sent = 0;        // the inputs it has been sent
    std::int64_t sent_through = -1;
    bool live = false;  // it has caught up once: from now on it must keep up
    std::uint32_t last_sent_ms = 0;
  };
  void admit(Watcher& w);
  // True when the watcher's next packet is to go now (and marks one caught up as live).
  bool due(Watcher& w) const;
  // The next packet of the watchers at one place in the history, sent to all of them at once.
  void send_next(const std::vector<Watcher*>& group);
  // Sends every watcher what it is due; true when anything went.
  bool send_due();
  void tell(const std::string& line) const;
  void drop_all(DropReason reason);

  Link& link_;
  Hello ours_;
  Start start_;
  std::function<void(const std::string&)> say_;
  std::vector<Watcher> watchers_;
  std::vector<Kept> history_;
  std::int64_t through_ = -1;
  bool ended_ = false;
  bool too_long_ = false;
};

// The watcher's side: the host's inputs as this machine's key source. Every tick waits for
// the host's word on it; the host's close closes this game at the same tick. Keys pressed at
// this machine reach no game.
class WatchFeed final : public KeySource, public LocalKeyTaker {
 public:
  WatchFeed(Link& link, PeerId host);

  State state_at(std::int64_t tick) override;
  int wait_fd() const override { return link_.socket_fd(); }
  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override;
  void local_key(std::int64_t, const KeyString&) override {}

  // This machine's program has ended: the host is told, so that it stops sending.
  void finish();

  enum class End : std::uint8_t { none, ended, lost, dropped, disagreement };
  End end() const { return end_; }
  // The line to end with, empty while watching goes on: "the game ended", "the connection
  // was lost", "the host dropped this watcher: ...", "the two machines no longer agree ...".
  std::string end_message() const;
  // 1 when the host dropped this watcher (it did not see the game to its end), else 0.
  int end_status() const { return end_ == End::dropped ? 1 : 0; }
  // How long the tick now due has waited for the host's word, 0 when it has not; and how
  // many ticks this machine has the host's word for beyond `tick`.
  std::uint32_t waiting_ms() const;
  std::int64_t ticks_known_after(std::int64_t tick) const { return through_ - tick; }

 private:
  void service();
  void accept(const Feed& feed);

  Link& link_;
  PeerId host_;
  std::deque<FeedEvent> pending_;  // inputs not yet entered
  std::int64_t through_ = -1;
  std::optional<std::int64_t> close_tick_;
  bool host_gone_ = false;
  std::optional<Leave> leave_;
  DropReason dropped_ = DropReason::none;
  std::uint32_t last_heard_ms_;
  std::optional<std::uint32_t> waiting_since_ms_;
  End end_ = End::none;
};

}  // namespace quorvex::net
