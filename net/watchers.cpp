#include "net/watchers.h"

#include <algorithm>

#include "net/clock.h"
#include "net/lines.h"

namespace quorvex::net {

namespace {

// While a watcher catches up, no more than this many packets wait for it: the history goes
// out as fast as it takes it, and no faster.
constexpr std::size_t kCatchUpQueue = 32;
// A watcher that has caught up and then lets more than this many pile up is too slow: a
// feed leaves at most every kFeedGapMs, so this is over half a second of the fastest game
// not taken, and seconds of a paced one.
constexpr std::size_t kSlowQueue = 128;
constexpr std::uint32_t kFeedGapMs = 5;
// How long a watcher that has ended waits for the host to hear it go.
constexpr std::uint32_t kGoodbyeMs = 1000;

}  // namespace

Watchers::Watchers(Link& link, Hello ours, Start start, std::function<void(const std::string&)> say)
    : link_(link), ours_(std::move(ours)), start_(start), say_(std::move(say)) {}

void Watchers::tell(const std::string& line) const {
  if (say_) say_(line);
}

void Watchers::adopt(PeerId peer) {
  watchers_.push_back({peer, false, now_ms()});
  admit(watchers_.back());
}

void Watchers::expect(PeerId peer) { watchers_.push_back({peer, false, now_ms()}); }

FeedEvent Watchers::event_of(const Kept& kept) {
  return {kept.tick, kept.close, KeyString(kept.key.data(), kept.size)};
}

void Watchers::admit(Watcher& w) {
  w.taken = true;
  link_.send(w.peer, start_, true);
  const auto n =
      std::count_if(watchers_.begin(), watchers_.end(), [](const Watcher& x) { return x.taken; });
  tell("a watcher joined at tick " + std::to_string(through_ + 1) + " (" + std::to_string(n) +
       " watching)");
}

void Watchers::handle(const LinkEvent& event) {
  auto it = std::find_if(watchers_.begin(), watchers_.end(),
                         [&event](const Watcher& w) { return w.peer == event.peer; });
  switch (event.kind) {
    case LinkEvent::Kind::connected:
      if (it == watchers_.end()) watchers_.push_back({event.peer, false, now_ms()});
      return;
    case LinkEvent::Kind::disconnected:
      if (it != watchers_.end()) {
        const bool was_taken = it->taken;
        watchers_.erase(it);
        if (was_taken) tell("a watcher left (" + std::to_string(watching()) + " watching)");
      }
      return;
    case LinkEvent::Kind::message:
      break;
  }
  const auto* hello = std::get_if<Hello>(&event.message);
  // A watcher's other messages change nothing, and neither does a second Hello.
  if (it != watchers_.end() && it->taken) return;
  // A peer's first word is who it is; anything else is not this program speaking.
  if (hello == nullptr) {
    link_.drop(event.peer);
    if (it != watchers_.end()) watchers_.erase(it);
    return;
  }
  if (it == watchers_.end()) {
    // Connected while the handshake was still under way, and known only now.
    watchers_.push_back({event.peer, false, now_ms()});
    it = watchers_.end() - 1;
  }
  const auto refuse = [&](RefuseReason reason) {
    link_.send(event.peer, Refuse{reason}, true);
    link_.disconnect_later(event.peer);
    watchers_.erase(it);
  };
  if (hello->role != Role::watcher) return refuse(RefuseReason::game_full);
  if (too_long_) return refuse(RefuseReason::log_too_long);
  const auto taken = static_cast<std::size_t>(
      std::count_if(watchers_.begin(), watchers_.end(), [](const Watcher& w) { return w.taken; }));
  if (!answer_watcher(link_, event.peer, ours_, *hello, taken < kMaxWatchers)) {
    watchers_.erase(it);
    return;
  }
  admit(*it);
  if (send_due()) link_.flush();
}

void Watchers::entered(std::int64_t tick, const TickInput& input) {
  if (too_long_) return;
  if (history_.size() >= kMaxWatchedEvents) {
    too_long_ = true;
    drop_all(DropReason::log_too_long);
    return;
  }
  Kept kept;
  kept.tick = tick;
  kept.close = input.kind == TickInput::Kind::close;
  // A key is a queue entry of at most two bytes; the reader refuses anything longer.
  kept.size = static_cast<std::uint8_t>(std::min(input.key.size(), kept.key.size()));
  std::copy_n(input.key.begin(), kept.size, kept.key.begin());
  history_.push_back(kept);
}

void Watchers::tick_started(std::int64_t tick) { through_ = std::max(through_, tick - 1); }

bool Watchers::due(Watcher& w) const {
  if (w.sent == history_.size() && w.sent_through == through_) {
    w.live = true;
    return false;
  }
  if (!w.live && link_.queued(w.peer) >= kCatchUpQueue) return false;
  // Live, the feed goes in batches, as the keys do: an unpaced game enters ticks far
  // quicker than anyone needs them sent.
  return !(w.live && !ended_ && since(w.last_sent_ms) < kFeedGapMs);
}

void Watchers::send_next(const std::vector<Watcher*>& group) {
  const Watcher& first = *group.front();
  Feed f;
  const std::size_t n = std::min(kMaxFeedEvents, history_.size() - first.sent);
  for (std::size_t i = first.sent; i < first.sent + n; ++i) {
    f.events.push_back(event_of(history_[i]));
  }
  // Where the history goes on past this packet, its ticks are whole only up to the tick
  // of the next input, which may share a tick with the last one sent.
  f.through = first.sent + n < history_.size()
                  ? std::min(through_, history_[first.sent + n].tick - 1)
                  : through_;
  std::vector<PeerId> peers;
  for (const Watcher* w : group) peers.push_back(w->peer);
  link_.send_many(peers, f, true);
  const std::size_t sent = first.sent + n;
  for (Watcher* w : group) {
    w->sent = sent;
    w->sent_through = f.through;
    w->last_sent_ms = now_ms();
    if (w->sent == history_.size() && w->sent_through == through_) w->live = true;
  }
}

bool Watchers::send_due() {
  // Watchers at the same place in the history are due the same packets, which go to them as
  // one: a host relayed through the meeting server sends it there once, and the server
  // fans it out.
  bool sent_any = false;
  for (bool more = true; more;) {
    more = false;
    std::vector<Watcher*> ready;
    for (Watcher& w : watchers_) {
      if (w.taken && due(w)) ready.push_back(&w);
    }
    while (!ready.empty()) {
      const Watcher& lead = *ready.front();
      std::vector<Watcher*> group;
      std::erase_if(ready, [&](Watcher* w) {
        if (w->sent != lead.sent || w->sent_through != lead.sent_through) return false;
        group.push_back(w);
        return true;
      });
      send_next(group);
      sent_any = more = true;
    }
  }
  return sent_any;
}

void Watchers::pump() {
  for (auto it = watchers_.begin(); it != watchers_.end();) {
    if (!it->taken && since(it->since_ms) > kHelloMs) {
      link_.drop(it->peer);
      it = watchers_.erase(it);
      continue;
    }
    const std::uint32_t quiet_limit = ended_ ? kWatcherQuietAtEndMs : kWatcherQuietMs;
    if (it->taken && ((it->live && link_.queued(it->peer) > kSlowQueue) ||
                      link_.quiet_ms(it->peer) > quiet_limit)) {
      link_.drop(it->peer, DropReason::too_slow);
      it = watchers_.erase(it);
      tell("a watcher fell too far behind and was dropped (" + std::to_string(watching()) +
           " watching)");
      continue;
    }
    ++it;
  }
  if (send_due()) link_.flush();
}

void Watchers::drop_all(DropReason reason) {
  for (const Watcher& w : watchers_) link_.drop(w.peer, reason);
  if (!watchers_.empty()) tell("the game's log has grown too long to send: watchers dropped");
  watchers_.clear();
}

void Watchers::end(std::int64_t through) {
  ended_ = true;
  through_ = std::max(through_, through);
}

bool Watchers::drained() const {
  return std::all_of(watchers_.begin(), watchers_.end(), [this](const Watcher& w) {
    return !w.taken ||
           (w.sent == history_.size() && w.sent_through == through_ && link_.queued(w.peer) == 0);
  });
}

void Watchers::leave(const Leave& leave) {
  for (const Watcher& w : watchers_) {
    if (w.taken) link_.send(w.peer, leave, true);
    link_.disconnect_later(w.peer);
  }
  link_.flush();
}

WatchFeed::WatchFeed(Link& link, PeerId host)
    : link_(link), host_(host), last_heard_ms_(now_ms()) {}

void WatchFeed::service() {
  // A host that sends more than is entered is not read until the game has taken some:
  // what it sends waits in its own queue, not here.
  while (pending_.size() < kMaxWatchedEvents) {
    const auto event = link_.poll(0);
    if (!event) return;
    if (event->peer != host_) continue;
    if (event->kind == LinkEvent::Kind::disconnected) {
      host_gone_ = true;
      if (event->reason == static_cast<std::uint32_t>(DropReason::too_slow) ||
          event->reason == static_cast<std::uint32_t>(DropReason::log_too_long)) {
        dropped_ = static_cast<DropReason>(event->reason);
      }
      continue;
    }
    if (event->kind != LinkEvent::Kind::message) continue;
    last_heard_ms_ = now_ms();
    if (const auto* feed = std::get_if<Feed>(&event->message)) {
      accept(*feed);
    } else if (const auto* leave = std::get_if<Leave>(&event->message)) {
      leave_ = *leave;
    }
  }
}

void WatchFeed::accept(const Feed& feed) {
  for (const FeedEvent& e : feed.events) {
    // Nothing enters after a close, nor at a tick the host has already called whole, nor
    // before the last input taken: a host that says otherwise is not heeded.
    if (close_tick_ || e.tick <= through_ || (!pending_.empty() && e.tick < pending_.back().tick)) {
      continue;
    }
    pending_.push_back(e);
    if (e.close) close_tick_ = e.tick;
  }
  through_ = std::max(through_, feed.through);
}

KeySource::State WatchFeed::state_at(std::int64_t tick) {
  service();
  if (close_tick_ && tick >= *close_tick_) {
    end_ = leave_ && leave_->reason == LeaveReason::disagreement ? End::disagreement : End::ended;
    return State::closed;
  }
  if (tick <= through_) {
    waiting_since_ms_.reset();
    return State::ready;
  }
  if (host_gone_ || leave_ || since(last_heard_ms_) > kSilenceMs) {
    if (dropped_ != DropReason::none) {
      end_ = End::dropped;
    } else if (leave_) {
      end_ = leave_->reason == LeaveReason::disagreement ? End::disagreement : End::ended;
    } else {
      end_ = End::lost;
    }
    return State::closed;
  }
  if (!waiting_since_ms_) waiting_since_ms_ = now_ms();
  return State::not_ready;
}

void WatchFeed::at_tick_start(std::int64_t tick, const VideoMemory&,
                              std::vector<KeyString>& presses) {
  while (!pending_.empty() && pending_.front().tick < tick) pending_.pop_front();
  while (!pending_.empty() && pending_.front().tick == tick && !pending_.front().close) {
    presses.push_back(std::move(pending_.front().key));
    pending_.pop_front();
  }
}

void WatchFeed::finish() {
  if (host_gone_) return;
  link_.disconnect_later(host_);
  const std::uint32_t start = now_ms();
  while (!host_gone_ && since(start) < kGoodbyeMs) {
    const auto event = link_.poll(10);
    if (!event || event->peer != host_) continue;
    if (event->kind == LinkEvent::Kind::message) {
      if (const auto* leave = std::get_if<Leave>(&event->message)) leave_ = *leave;
    } else if (event->kind != LinkEvent::Kind::connected) {
      host_gone_ = true;
    }
  }
  // The close that ended this game may have come just before the host said why.
  if (end_ == End::ended && leave_ && leave_->reason == LeaveReason::disagreement) {
    end_ = End::disagreement;
  }
}

std::uint32_t WatchFeed::waiting_ms() const {
  return waiting_since_ms_ ? since(*waiting_since_ms_) : 0;
}

std::string WatchFeed::end_message() const {
  switch (end_) {
    case End::none:
      return {};
    case End::ended:
      return "the game ended";
    case End::lost:
      return std::string(kConnectionLost);
    case End::dropped:
      return dropped_text(dropped_);
    case End::disagreement:
      return disagreement_text(leave_ ? leave_->tick : 0);
  }
  return {};
}

}  // namespace quorvex::net
