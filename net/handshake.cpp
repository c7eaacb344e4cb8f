#include "net/handshake.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "digest/sha256.h"
#include "net/clock.h"
#include "net/delay.h"
#include "net/lines.h"

namespace quorvex::net {

namespace {

// How long a joiner waits for its host, and a host for a player to answer every ping once it
// said Hello.
constexpr std::uint32_t kAnswerMs = 10'000;
// Round trips the host measures before choosing the delay: enough for ENet's smoothed
// estimate, which moves an eighth of the way a sample, to settle from its first sample.
constexpr std::uint32_t kPings = 12;
constexpr std::uint32_t kPollMs = 100;
// How long after the Start leaves the game begins beyond the longest round trip measured:
// the Start must come before the moment it names, even sent again once.
constexpr std::uint32_t kBeginLeadMs = 50;
constexpr std::uint32_t kMostLeadMs = 2000;

FileDigest digest_of(const std::filesystem::path& dir, const std::string& name,
                     const std::string& label) {
  FileDigest d;
  d.name = label;
  std::string error;
  const auto hex = sha256_of_file(dir / std::filesystem::path(name), error);
  if (!hex) return d;
  d.present = true;
  for (std::size_t i = 0; i < d.sha256.size(); ++i) {
    d.sha256[i] = static_cast<std::uint8_t>(std::stoi(hex->substr(2 * i, 2), nullptr, 16));
  }
  return d;
}

std::string version_text(std::uint16_t protocol) {
  return "network protocol " + std::to_string(protocol);
}

}  // namespace

std::vector<FileDigest> data_digests(const std::filesystem::path& dir,
                                     const std::vector<LevelRecord>& rows) {
  std::vector<FileDigest> out;
  out.push_back(digest_of(dir, "quorvex.lev", "quorvex.lev"));
  for (std::string_view name : kFixedPictures) {
    out.push_back(digest_of(dir, std::string(name), std::string(name)));
  }
  std::set<std::string> named;
  for (const LevelRecord& row : rows) {
    if (std::find(kFixedPictures.begin(), kFixedPictures.end(), row.picture_name) ==
        kFixedPictures.end()) {
      named.insert(row.picture_name);
    }
  }
  const std::size_t fixed = out.size();
  for (const std::string& name : named) {
    // A name no Hello can carry still counts, under a label that says where it is from.
    const std::string label =
        valid_file_name(name) ? name : "level picture " + std::to_string(out.size() - fixed + 1);
    out.push_back(digest_of(dir, name, label));
  }
  return out;
}

std::string undescribable(const std::vector<FileDigest>& files) {
  if (files.size() <= kMaxFiles) return {};
  const std::size_t fixed = 1 + kFixedPictures.size();
  return "the level table names " + std::to_string(files.size() - fixed) +
         " pictures of its own; a network game compares at most " +
         std::to_string(kMaxFiles - fixed);
}

Hello our_hello(Role role, std::vector<FileDigest> files) {
  Hello h;
  h.role = role;
  h.program_version = QUORVEX_VERSION;
  h.files = std::move(files);
  return h;
}

std::string mismatch(const Hello& ours, const Hello& theirs) {
  if (ours.protocol != theirs.protocol) {
    return "the other machine speaks " + version_text(theirs.protocol) + ", this one " +
           version_text(ours.protocol);
  }
  if (ours.program_version != theirs.program_version) {
    return "the other machine runs Quorvex " + theirs.program_version + ", this one Quorvex " +
           ours.program_version;
  }
  for (const FileDigest& f : ours.files) {
    const auto it = std::find_if(theirs.files.begin(), theirs.files.end(),
                                 [&f](const FileDigest& g) { return g.name == f.name; });
    if (it == theirs.files.end()) {
      return "data file " + f.name + " is not one the other machine's game opens";
    }
    if (f.present != it->present) {
      return "data file " + f.name + " is missing on " +
             (f.present ? "the other machine" : "this machine");
    }
    if (f.sha256 != it->sha256) return "data file " + f.name + " differs on the other machine";
  }
  for (const FileDigest& g : theirs.files) {
    const bool ours_too = std::any_of(ours.files.begin(), ours.files.end(),
                                      [&g](const FileDigest& f) { return f.name == g.name; });
    if (!ours_too) return "data file " + g.name + " is not one this machine's game opens";
  }
  return {};
}

std::int64_t us_until_begin(const NetGame& game) {
  return std::int64_t{static_cast<std::int32_t>(game.begin_ms - now_ms())} * 1000;
}

ClockSample clock_sample(std::uint32_t sent_ms, std::uint32_t replied_ms,
                         std::uint32_t their_clock_ms) {
  ClockSample s;
  s.round_trip_ms = replied_ms - sent_ms;
  s.offset_ms = static_cast<std::int32_t>(their_clock_ms - (sent_ms + s.round_trip_ms / 2));
  return s;
}

bool answer_watcher(Link& link, PeerId peer, const Hello& ours, const Hello& theirs, bool room) {
  link.send(peer, ours, true);
  const bool differs = !mismatch(ours, theirs).empty();
  if (!differs && room) return true;
  link.send(peer, Refuse{differs ? RefuseReason::mismatch : RefuseReason::watchers_full}, true);
  link.disconnect_later(peer);
  return false;
}

Handshake host_game(std::unique_ptr<Link> link, const HostOptions& options, const Hello& ours) {
  Handshake result;
  const auto say = [&options](const std::string& line) {
    if (options.say) options.say(line);
  };
  say("waiting for a player");
  // Everyone connected who has not yet said who they are, and since when: a stranger keeps a
  // place no longer than kHelloMs.
  std::map<PeerId, std::uint32_t> strangers;
  // Players with our data, each pinged at once: the first to answer every ping plays, so that
  // one who said Hello and answers nothing holds no seat; each has kAnswerMs to do so.
  struct Candidate {
    std::uint32_t since_ms = 0;
    std::uint32_t pings_answered = 0;
    std::uint32_t ping_sent_ms = 0;
    ClockSample best{UINT32_MAX, 0};  // of the shortest round trip
    std::uint32_t longest_ms = 0;
  };
  std::map<PeerId, Candidate> candidates;
  std::vector<PeerId> watchers;
  for (;;) {
    if (options.give_up && options.give_up()) {
      result.status = 0;
      result.error = "no player came";
      return result;
    }
    const auto let_go_after = [&link](auto& peers, std::uint32_t limit, auto since_of) {
      for (auto it = peers.begin(); it != peers.end();) {
        if (since(since_of(it->second)) <= limit) {
          ++it;
          continue;
        }
        link->drop(it->first);
        it = peers.erase(it);
      }
    };
    let_go_after(strangers, kHelloMs, [](std::uint32_t t) { return t; });
    let_go_after(candidates, kAnswerMs, [](const Candidate& c) { return c.since_ms; });
    const auto event = link->poll(kPollMs);
    if (!event) continue;
    const PeerId peer = event->peer;
    if (event->kind == LinkEvent::Kind::connected) {
      strangers.emplace(peer, now_ms());
      continue;
    }
    if (event->kind == LinkEvent::Kind::disconnected) {
      // One who came and went before the game: wait for the next.
      strangers.erase(peer);
      candidates.erase(peer);
      std::erase(watchers, peer);
      continue;
    }
    const Message& m = event->message;
    if (strangers.erase(peer) != 0) {
      const auto* hello = std::get_if<Hello>(&m);
      // A peer's first word is who it is; anything else is not this program speaking.
      if (hello == nullptr) {
        link->drop(peer);
        continue;
      }
      if (hello->role == Role::watcher) {
        if (answer_watcher(*link, peer, ours, *hello, watchers.size() < kMaxWatchers)) {
          watchers.push_back(peer);
        }
        continue;
      }
      // Ours goes back whatever theirs says, so that the joiner can say what differs too.
      link->send(peer, ours, true);
      if (std::string why = mismatch(ours, *hello); !why.empty()) {
        link->send(peer, Refuse{RefuseReason::mismatch}, true);
        link->disconnect_later(peer);
        say("a player was refused: " + why);
        say("waiting for a player");
        continue;
      }
      const std::uint32_t now = now_ms();
      candidates[peer] = Candidate{now, 0, now};
      link->send(peer, Ping{0, false, now}, true);
      continue;
    }
    const auto candidate = candidates.find(peer);
    const auto* ping = std::get_if<Ping>(&m);
    if (candidate == candidates.end() || ping == nullptr || !ping->reply ||
        ping->sequence != candidate->second.pings_answered) {
      continue;
    }
    Candidate& c = candidate->second;
    const ClockSample sample = clock_sample(c.ping_sent_ms, now_ms(), ping->clock_ms);
    if (sample.round_trip_ms < c.best.round_trip_ms) c.best = sample;
    c.longest_ms = std::max(c.longest_ms, sample.round_trip_ms);
    if (++c.pings_answered < kPings) {
      c.ping_sent_ms = now_ms();
      link->send(peer, Ping{c.pings_answered, false, c.ping_sent_ms}, true);
      continue;
    }
    for (const auto& [other, each] : candidates) {
      if (other == peer) continue;
      link->send(other, Refuse{RefuseReason::game_full}, true);
      link->disconnect_later(other);
    }
    NetGame game;
    game.round_trip_ms = link->round_trip_ms(peer);
    game.spread_ms = link->round_trip_spread_ms(peer);
    game.start.start_hundredths = options.start_hundredths;
    game.start.melt_rate = options.melt_rate;
    game.start.delay = static_cast<std::uint8_t>(
        options.delay ? *options.delay : delay_for(game.round_trip_ms, game.spread_ms));
    game.delay_fixed = options.delay.has_value();
    // Both begin once the Start has surely come, at one moment on the two clocks.
    game.begin_ms =
        now_ms() + std::min(kMostLeadMs, c.longest_ms + 2 * game.spread_ms + kBeginLeadMs);
    game.start.begin_ms = game.begin_ms + static_cast<std::uint32_t>(c.best.offset_ms);
    link->send(peer, game.start, true);
    link->flush();
    // Who has connected and not yet spoken is the watchers' to hear from now on.
    for (const auto& [stranger, since_ms] : strangers) game.strangers.push_back(stranger);
    game.peer = peer;
    game.seat = Seat::host;
    game.hello = ours;
    game.watchers = std::move(watchers);
    game.link = std::move(link);
    result.game = std::move(game);
    result.status = 0;
    return result;
  }
}

Handshake join_game(std::unique_ptr<Link> link, const std::string& where, const Hello& ours,
                    const std::function<bool()>& give_up) {
  Handshake result;
  const std::uint32_t deadline = now_ms() + kAnswerMs;
  PeerId host = PeerId::none;
  // The host's Hello matched ours; and for a watcher, it waits for the host's player.
  bool heard_hello = false;
  bool taken = false;
  for (;;) {
    if (give_up && give_up()) {
      result.status = 0;
      result.error =
          (ours.role == Role::watcher ? "gave up watching " : "gave up joining ") + where;
      return result;
    }
    if (!taken && reached(deadline)) {
      result.error = host == PeerId::none
                         ? "no answer from " + where + " within 10 s"
                         : "the host at " + where + " did not start the game within 10 s";
      return result;
    }
    const auto event = link->poll(kPollMs);
    if (!event) continue;
    switch (event->kind) {
      case LinkEvent::Kind::connected:
        host = event->peer;
        link->send(host, ours, true);
        continue;
      case LinkEvent::Kind::disconnected:
        result.error = host == PeerId::none ? "no answer from " + where
                                            : "the host at " + where + " closed the connection";
        return result;
      case LinkEvent::Kind::message:
        break;
    }
    const Message& m = event->message;
    if (const auto* hello = std::get_if<Hello>(&m)) {
      if (std::string why = mismatch(ours, *hello); !why.empty()) {
        link->drop(event->peer);
        result.error = std::move(why);
        return result;
      }
      heard_hello = true;
      taken = ours.role == Role::watcher;
    } else if (const auto* refuse = std::get_if<Refuse>(&m)) {
      // A mismatch has been told by the host's Hello, which came first.
      result.error = "the host at " + where + " refused: " + refusal_text(refuse->reason);
      link->drop(event->peer);
      return result;
    } else if (const auto* ping = std::get_if<Ping>(&m); ping != nullptr && !ping->reply) {
      link->send(event->peer, Ping{ping->sequence, true, now_ms()}, true);
    } else if (const auto* start = std::get_if<Start>(&m)) {
      // A game whose data nobody compared is none to play.
      if (!heard_hello) {
        link->drop(event->peer);
        result.error = "the host at " + where + " started a game before saying which data it has";
        return result;
      }
      NetGame game;
      game.start = *start;
      game.begin_ms = start->begin_ms;
      game.round_trip_ms = link->round_trip_ms(event->peer);
      game.spread_ms = link->round_trip_spread_ms(event->peer);
      game.peer = event->peer;
      game.seat = Seat::joiner;
      game.hello = ours;
      game.link = std::move(link);
      result.game = std::move(game);
      result.status = 0;
      return result;
    }
  }
}

}  // namespace quorvex::net
