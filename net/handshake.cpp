#include "net/handshake.h"

#include <algorithm>
#include <set>

#include "digest/sha256.h"
#include "net/clock.h"
#include "net/delay.h"
#include "net/lines.h"

namespace quorvex::net {

namespace {

// How long a joiner waits for its host, and either side for the other's next step.
constexpr std::uint32_t kAnswerMs = 10'000;
// Round trips the host measures before choosing the delay: enough for ENet's smoothed
// estimate, which moves an eighth of the way a sample, to settle from its first sample.
constexpr std::uint32_t kPings = 12;
constexpr std::uint32_t kPollMs = 100;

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
  for (const std::string& name : named) {
    if (out.size() == kMaxFiles) break;
    // A name no Hello can carry still counts, under a label that says where it is from.
    const std::string label =
        valid_file_name(name) ? name : "level picture " + std::to_string(out.size() - 6);
    out.push_back(digest_of(dir, name, label));
  }
  return out;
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
  if (options.say) options.say("waiting for a player");
  PeerId player = PeerId::none;
  std::vector<PeerId> watchers;
  bool player_matches = false;
  std::uint32_t pings_answered = 0;
  for (;;) {
    if (options.give_up && options.give_up()) {
      result.status = 0;
      result.error = "no player came";
      return result;
    }
    const auto event = link->poll(kPollMs);
    if (!event) continue;
    // Whoever connects is known by their Hello.
    if (event->kind == LinkEvent::Kind::connected) continue;
    if (event->kind == LinkEvent::Kind::disconnected) {
      std::erase(watchers, event->peer);
      // One who came and went before the game: wait for the next.
      if (event->peer == player) {
        player = PeerId::none;
        player_matches = false;
        pings_answered = 0;
      }
      continue;
    }
    if (event->kind != LinkEvent::Kind::message) continue;
    const Message& m = event->message;
    const bool known = event->peer == player ||
                       std::find(watchers.begin(), watchers.end(), event->peer) != watchers.end();
    if (const auto* hello = std::get_if<Hello>(&m); hello != nullptr && !known) {
      if (hello->role == Role::watcher) {
        if (answer_watcher(*link, event->peer, ours, *hello, watchers.size() < kMaxWatchers)) {
          watchers.push_back(event->peer);
        }
        continue;
      }
      if (player != PeerId::none) {
        link->send(event->peer, Refuse{RefuseReason::game_full}, true);
        link->disconnect_later(event->peer);
        continue;
      }
      // Ours goes back whatever theirs says, so that the joiner can say what differs too.
      link->send(event->peer, ours, true);
      if (std::string why = mismatch(ours, *hello); !why.empty()) {
        link->send(event->peer, Refuse{RefuseReason::mismatch}, true);
        link->disconnect_later(event->peer);
        // What is queued leaves before the program does.
        for (int i = 0; i < 10 && link->poll(50); ++i) {
        }
        link->flush();
        result.error = std::move(why);
        return result;
      }
      player = event->peer;
      player_matches = true;
      link->send(player, Ping{0, false}, true);
      continue;
    }
    if (const auto* ping = std::get_if<Ping>(&m); ping != nullptr && event->peer == player &&
                                                  player_matches && ping->reply &&
                                                  ping->sequence == pings_answered) {
      if (++pings_answered < kPings) {
        link->send(player, Ping{pings_answered, false}, true);
        continue;
      }
      NetGame game;
      game.round_trip_ms = link->round_trip_ms(player);
      game.spread_ms = link->round_trip_spread_ms(player);
      game.start.start_hundredths = options.start_hundredths;
      game.start.melt_rate = options.melt_rate;
      game.start.delay = static_cast<std::uint8_t>(
          options.delay ? *options.delay : delay_for(game.round_trip_ms, game.spread_ms));
      link->send(player, game.start, true);
      link->flush();
      game.peer = player;
      game.seat = Seat::host;
      game.hello = ours;
      game.watchers = std::move(watchers);
      game.link = std::move(link);
      result.game = std::move(game);
      result.status = 0;
      return result;
    }
  }
}

Handshake join_game(std::unique_ptr<Link> link, const std::string& where, const Hello& ours,
                    const std::function<bool()>& give_up) {
  Handshake result;
  const std::uint32_t deadline = now_ms() + kAnswerMs;
  PeerId host = PeerId::none;
  // A watcher whose Hello the host has answered in kind: it waits for the host's player.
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
      taken = ours.role == Role::watcher;
    } else if (const auto* refuse = std::get_if<Refuse>(&m)) {
      // A mismatch has been told by the host's Hello, which came first.
      result.error = "the host at " + where + " refused: " + refusal_text(refuse->reason);
      link->drop(event->peer);
      return result;
    } else if (const auto* ping = std::get_if<Ping>(&m); ping != nullptr && !ping->reply) {
      link->send(event->peer, Ping{ping->sequence, true}, true);
    } else if (const auto* start = std::get_if<Start>(&m)) {
      NetGame game;
      game.start = *start;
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
