#include "hosts/common/network_play.h"

#include <charconv>

#include "hosts/common/level_rows.h"

namespace quorvex {

namespace {

std::size_t seat_index(net::Seat seat) { return seat == net::Seat::host ? 0 : 1; }

}  // namespace

int take_network_option(const std::vector<std::string>& args, std::size_t& i,
                        NetworkOptions& options, std::string& error, bool port_optional) {
  const std::string& a = args[i];
  const bool has_value = i + 1 < args.size();
  if (a == "--host") {
    options.mode = NetworkOptions::Mode::host;
    const bool value_follows = has_value && (!port_optional || args[i + 1].rfind("--", 0) != 0);
    if (!value_follows) {
      if (port_optional) return 1;
      error = "--host needs a port";
      return -1;
    }
    const auto port = net::parse_port(args[++i], true);
    if (!port) {
      error = "--host takes a UDP port from 0 (any free one) to 65535, not " + args[i];
      return -1;
    }
    options.port = *port;
    return 1;
  }
  if (a == "--join" || a == "--watch") {
    if (!has_value) {
      error = a + " needs ADDRESS[:PORT]";
      return -1;
    }
    options.mode = a == "--join" ? NetworkOptions::Mode::join : NetworkOptions::Mode::watch;
    const auto address = net::parse_address(args[++i], error);
    if (!address) {
      error = a + ": " + error;
      return -1;
    }
    options.address = *address;
    return 1;
  }
  if (a == "--delay") {
    int n = 0;
    const std::string* v = has_value ? &args[i + 1] : nullptr;
    const auto [end, ec] =
        v ? std::from_chars(v->data(), v->data() + v->size(), n) : std::from_chars_result{};
    if (!v || ec != std::errc() || end != v->data() + v->size() || n < net::kMinDelay ||
        n > net::kMaxDelay) {
      error = "--delay takes a whole number of ticks from " + std::to_string(net::kMinDelay) +
              " to " + std::to_string(net::kMaxDelay);
      return -1;
    }
    ++i;
    options.delay = n;
    return 1;
  }
  return 0;
}

std::string check_network_options(const NetworkOptions& options,
                                  const players::ComputerSeats& seats) {
  using Mode = NetworkOptions::Mode;
  if (options.mode == Mode::none) {
    return options.delay ? "--delay is for a network game (--host or --join)" : "";
  }
  if (options.delay && options.mode != Mode::host) return "--delay is the host's to choose";
  if (options.mode == Mode::watch) {
    return seats.plays[0] || seats.plays[1] ? "a watcher has no seat for --computer" : "";
  }
  const std::size_t own = options.mode == Mode::host ? 0 : 1;
  if (seats.plays[1 - own]) {
    return "--computer may play only this machine's own player (" + std::to_string(own + 1) +
           "): the other machine plays player " + std::to_string(2 - own);
  }
  return {};
}

net::Handshake start_network_game(const NetworkOptions& options,
                                  const std::filesystem::path& data_dir,
                                  std::int32_t start_hundredths, double melt_rate,
                                  const std::function<void(const std::string&)>& say,
                                  const std::function<bool()>& give_up) {
  const net::Role role =
      options.mode == NetworkOptions::Mode::watch ? net::Role::watcher : net::Role::player;
  const net::Hello ours = net::our_hello(role, net::data_digests(data_dir, level_rows(data_dir)));
  if (options.mode == NetworkOptions::Mode::host) {
    net::HostOptions host;
    host.port = options.port;
    host.delay = options.delay;
    host.start_hundredths = start_hundredths;
    host.melt_rate = melt_rate;
    host.say = say;
    host.give_up = give_up;
    return net::host_game(host, ours);
  }
  say((role == net::Role::watcher ? "watching " : "joining ") + options.address.host + ":" +
      std::to_string(options.address.port));
  return net::join_game(options.address, ours, give_up);
}

std::string online_text(int delay) {
  return "online, delay " + std::to_string(delay) + (delay == 1 ? " tick" : " ticks");
}

std::function<KeyString(const KeyString&)> own_worm_keys(net::Seat seat, bool computer_plays_it) {
  // As against the computer: the other worm is not this person's, so its keys become theirs.
  players::ComputerSeats seats;
  seats.plays[1 - seat_index(seat)] = true;
  seats.plays[seat_index(seat)] = computer_plays_it;
  return [seats](const KeyString& key) { return players::person_key(seats, key); };
}

NetworkPlay::NetworkPlay(net::NetGame& game, Machine& machine,
                         const std::vector<std::unique_ptr<ComputerKeySource>>& computers,
                         std::function<void(const std::string&)> say) {
  if (game.hello.role == net::Role::watcher) {
    feed_ = std::make_unique<net::WatchFeed>(*game.link, game.peer);
    return;
  }
  lockstep_ =
      std::make_unique<net::Lockstep>(*game.link, game.peer, game.seat, game.start.delay, machine);
  lockstep_->set_local_key_map(own_worm_keys(game.seat, !computers.empty()));
  for (const auto& c : computers) lockstep_->add_local_source(*c);
  if (game.seat == net::Seat::host) {
    watchers_ = std::make_unique<net::Watchers>(*game.link, game.hello, game.start, std::move(say));
    for (const net::PeerId w : game.watchers) watchers_->adopt(w);
    lockstep_->serve(*watchers_);
  }
}

KeySource& NetworkPlay::source() {
  return lockstep_ ? static_cast<KeySource&>(*lockstep_) : *feed_;
}

LocalKeyTaker& NetworkPlay::taker() {
  return lockstep_ ? static_cast<LocalKeyTaker&>(*lockstep_) : *feed_;
}

void NetworkPlay::finish(std::int64_t tick, bool tick_limit) {
  if (lockstep_) lockstep_->finish(tick, tick_limit);
  if (feed_) feed_->finish();
}

std::string NetworkPlay::end_message() const {
  return lockstep_ ? lockstep_->end_message() : feed_->end_message();
}

int NetworkPlay::end_status() const {
  return lockstep_ ? lockstep_->end_status() : feed_->end_status();
}

}  // namespace quorvex
