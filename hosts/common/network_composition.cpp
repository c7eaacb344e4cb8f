// The network game's composition on a machine, which the web page shares with both programs:
// the lockstep, the host's watchers, a watcher's feed and the keys a person presses. Nothing
// here knows what carries the packets, so that a page, whose link is no UDP socket, builds
// it without ENet.
#include "hosts/common/network_play.h"
#include "net/clock.h"
#include "net/lines.h"
#include "net/meet_messages.h"

namespace quorvex {

namespace {

std::size_t seat_index(net::Seat seat) { return seat == net::Seat::host ? 0 : 1; }

// How long a host that has ended waits for its watchers to take the last inputs, and then
// for everyone to hear the leaving, polling this often.
constexpr std::uint32_t kWatchersDrainMs = 1000;
constexpr std::uint32_t kLeaveMs = 1000;
constexpr std::uint32_t kFinishPollMs = 10;

std::string delay_text(int delay) {
  return "delay " + std::to_string(delay) + (delay == 1 ? " tick" : " ticks");
}

}  // namespace

std::string online_text(int delay, bool relayed) {
  return std::string(relayed ? "online (relayed), " : "online, ") + delay_text(delay);
}

std::string joined_text(const NetworkOptions& options, int delay) {
  return "online with " +
         (options.meet ? net::format_code(options.code) : address_text(options.address)) + ", " +
         delay_text(delay);
}

std::function<KeyString(const KeyString&)> own_worm_keys(net::Seat seat, bool computer_plays_it) {
  // As against the computer: the other worm is not this person's, so its keys become theirs.
  players::ComputerSeats seats;
  seats.plays[1 - seat_index(seat)] = true;
  seats.plays[seat_index(seat)] = computer_plays_it;
  return [seats](const KeyString& key) { return players::person_key(seats, key); };
}

// The host's lockstep with its watchers beside it: they hear of each tick as it starts and
// are sent what is due after every look at the link, and never hold a tick.
class NetworkPlay::Hosting final : public KeySource, public LocalKeyTaker {
 public:
  Hosting(net::Lockstep& lockstep, net::Watchers& watchers)
      : lockstep_(lockstep), watchers_(watchers) {}
  State state_at(std::int64_t tick) override {
    const State state = lockstep_.state_at(tick);
    watchers_.pump();
    return state;
  }
  int wait_fd() const override { return lockstep_.wait_fd(); }
  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override {
    watchers_.tick_started(tick);
    lockstep_.at_tick_start(tick, screen, presses);
    watchers_.pump();
  }
  void local_key(std::int64_t tick, const KeyString& key) override {
    lockstep_.local_key(tick, key);
  }

 private:
  net::Lockstep& lockstep_;
  net::Watchers& watchers_;
};

NetworkPlay::~NetworkPlay() = default;

NetworkPlay::NetworkPlay(net::NetGame& game, Machine& machine,
                         const std::vector<std::unique_ptr<ComputerKeySource>>& computers,
                         std::function<void(const std::string&)> say)
    : link_(game.link.get()), relayed_(game.relayed) {
  if (game.hello.role == net::Role::watcher) {
    feed_ = std::make_unique<net::WatchFeed>(*game.link, game.peer);
    return;
  }
  lockstep_ =
      std::make_unique<net::Lockstep>(*game.link, game.peer, game.seat, game.start.delay, machine);
  lockstep_->set_local_key_map(own_worm_keys(game.seat, !computers.empty()));
  lockstep_->adapt_delay(game.seat == net::Seat::host && !game.delay_fixed);
  lockstep_->on_delay_change([say](int delay, std::int64_t tick) {
    if (say) say(online_text(delay).substr(8) + " from tick " + std::to_string(tick));
  });
  for (const auto& c : computers) lockstep_->add_local_source(*c);
  if (game.seat == net::Seat::host) {
    watchers_ = std::make_unique<net::Watchers>(*game.link, game.hello, game.start, std::move(say));
    for (const net::PeerId w : game.watchers) watchers_->adopt(w);
    for (const net::PeerId p : game.strangers) watchers_->expect(p);
    lockstep_->set_bystanders([this](const net::LinkEvent& e) { watchers_->handle(e); });
    hosting_ = std::make_unique<Hosting>(*lockstep_, *watchers_);
  }
}

KeySource& NetworkPlay::source() {
  if (hosting_) return *hosting_;
  return lockstep_ ? static_cast<KeySource&>(*lockstep_) : *feed_;
}

LocalKeyTaker& NetworkPlay::taker() {
  if (hosting_) return *hosting_;
  return lockstep_ ? static_cast<LocalKeyTaker&>(*lockstep_) : *feed_;
}

void NetworkPlay::finish(std::int64_t tick, bool tick_limit) {
  if (feed_) {
    feed_->finish();
    return;
  }
  // Stopped at the start of `tick`, this machine entered nothing of it; else everything up
  // to the tick it ended at.
  if (watchers_) watchers_->end(tick_limit ? tick - 1 : tick);
  // The other player first: no watcher holds its end.
  const net::Leave leave = lockstep_->finish(tick, tick_limit);
  if (watchers_) {
    const std::uint32_t start = net::now_ms();
    while (!watchers_->drained() && net::since(start) < kWatchersDrainMs) {
      if (auto event = link_->poll(kFinishPollMs)) lockstep_->handle(*event);
      watchers_->pump();
    }
    watchers_->leave(leave);
  }
  const std::uint32_t leaving = net::now_ms();
  while ((!lockstep_->other_gone() || (watchers_ && watchers_->watching() > 0)) &&
         net::since(leaving) < kLeaveMs) {
    if (auto event = link_->poll(kFinishPollMs)) lockstep_->handle(*event);
  }
}

std::string NetworkPlay::end_message() const {
  std::string message = lockstep_ ? lockstep_->end_message() : feed_->end_message();
  // A game through the meeting server ends with it: the person reads why.
  if (relayed_ && link_->server_gone() && message == net::kConnectionLost) {
    return std::string(net::kMeetWentAway);
  }
  return message;
}

int NetworkPlay::end_status() const {
  return lockstep_ ? lockstep_->end_status() : feed_->end_status();
}

}  // namespace quorvex
