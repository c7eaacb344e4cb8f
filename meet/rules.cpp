/*
 * Decides what each session may do next and whom it is paired with. A session enters sessions_ in
 * connected; received decodes its bytes and picks a handle overload, which makes it a host with an
 * entry in games_ or adds it to a host's peers, and later settles whether the pair goes direct or
 * relayed. A pair's progress is held in the joiner's stage alone; the host stays at Stage::host.
 * Every exit but close runs through end, which keeps sessions_, games_ and the peers lists in step
 * and destroys the Session, so no reference to it may be used after refuse.
 */
#include "meet/rules.h"

#include <algorithm>

#include "meet/elapsed.h"

namespace quorvex::meet {

namespace {

using namespace net;

const char* transport_name(MeetTransport t) {
  return t == MeetTransport::udp ? "UDP" : "WebSocket";
}

const char* role_name(MeetRole r) {
  switch (r) {
    case MeetRole::player:
      return "player";
    case MeetRole::watcher:
      return "watcher";
    case MeetRole::host:
      return "host";
  }
  return "?";
}

const char* refusal_name(MeetRefusal r) {
  switch (r) {
    case MeetRefusal::version:
      return "another version";
    case MeetRefusal::busy:
      return "full";
    case MeetRefusal::too_many_tries:
      return "too many tries";
    case MeetRefusal::no_game:
      return "no game with the code";
    case MeetRefusal::game_full:
      return "the game takes nobody more";
    case MeetRefusal::too_fast:
      return "far too many bytes a second";
    case MeetRefusal::unexpected:
      return "a message out of place";
    case MeetRefusal::silent:
      return "silent";
  }
  return "?";
}

}  // namespace

// The outlet is held by reference and must outlive this object; the limits are copied.
Rules::Rules(const Limits& limits, Outlet& outlet, std::function<std::uint64_t()> random)
    : limits_(limits),
      outlet_(outlet),
      codes_(limits.codes_a_day, std::move(random)),
      addresses_(limits.address) {}

std::string Rules::name(const Session& s) const { return "session " + std::to_string(s.id); }

void Rules::send(const Session& to, const MeetReply& reply) {
  outlet_.send(to.id, encode_meet(reply), true);
}

void Rules::connected(SessionId id, MeetTransport transport, const MeetEndpoint& seen,
                      std::uint64_t now_ms) {
  // Number 0 stands for no host in Session::host, so no session may have it. A number still held
  // is left alone, with its pairs.
  if (id == 0 || sessions_.contains(id)) return;
  Session s;
  s.id = id;
  s.transport = transport;
  s.seen = seen;
  s.since_ms = s.heard_ms = now_ms;
  const std::string who =
      name(s) + " from " + format_endpoint(seen) + " over " + transport_name(transport);
  // A full server stops at the first test and does not call addresses_.connect. Whoever is refused
  // never enters sessions_, so later bytes or a disconnect for that number find nothing.
  if (sessions_.size() >= limits_.sessions || !addresses_.connect(seen, now_ms)) {
    outlet_.journal(who + " refused: full");
    outlet_.send(id, encode_meet(MeetReply{MeetRefused{MeetRefusal::busy}}), true);
    outlet_.let_go(id);
    return;
  }
  outlet_.journal(who);
  sessions_.emplace(id, std::move(s));
}

void Rules::received(SessionId id, std::span<const std::uint8_t> bytes, std::uint64_t now_ms) {
  const auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  const auto message = decode_meet_request(bytes);
  if (!message) {
    refuse(s, MeetRefusal::unexpected, now_ms);
    return;
  }
  // A new window opens once a second has passed since the last one opened. With a limit of 1000,
  // the 1000th message in it is handled and the 1001st ends the session.
  if (elapsed(now_ms, s.messages_window_ms) >= 1000) {
    s.messages_window_ms = now_ms;
    s.window_messages = 0;
  }
  if (++s.window_messages > limits_.messages_a_second) {
    refuse(s, MeetRefusal::too_fast, now_ms);
    return;
  }
  // Noted before the dispatch, because the handler may end the session and leave s dangling;
  // nothing may touch s after the visit.
  s.heard_ms = now_ms;
  std::visit([&](const auto& m) { handle(s, m, now_ms); }, *message);
}

void Rules::disconnected(SessionId id, std::uint64_t now_ms) {
  const auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  outlet_.journal(name(it->second) + " left");
  end(it->second, now_ms);
}

void Rules::refuse(Session& s, MeetRefusal reason, std::uint64_t now_ms) {
  outlet_.journal(name(s) + " refused: " + refusal_name(reason));
  send(s, MeetRefused{reason});
  // end destroys s, so the number is copied out first. The refusal is queued before let_go, which
  // closes the connection once its queue is sent.
  const SessionId id = s.id;
  end(s, now_ms);
  outlet_.let_go(id);
}

void Rules::end(Session& s, std::uint64_t now_ms) {
  if (s.stage == Stage::host) {
    games_.erase(s.code);
    // A host takes all its joiners along, direct ones too. Calling end for each would erase from
    // s.peers while this loop walks it.
    for (const SessionId p : s.peers) {
      const auto it = sessions_.find(p);
      if (it == sessions_.end()) continue;
      send(it->second, MeetGone{s.id});
      it->second.host = 0;
      addresses_.disconnect(it->second.seen, now_ms);
      outlet_.let_go(p);
      sessions_.erase(it);
    }
    outlet_.journal(name(s) + "'s game ended (" + std::to_string(games_.size()) + " games)");
  } else if (s.host != 0) {
    // A joiner only frees its place; the host's game goes on. A fresh session has host 0 and skips
    // both branches.
    const auto it = sessions_.find(s.host);
    if (it != sessions_.end()) {
      std::erase(it->second.peers, s.id);
      send(it->second, MeetGone{s.id});
    }
  }
  addresses_.disconnect(s.seen, now_ms);
  const SessionId id = s.id;  // not the key inside the node being erased
  sessions_.erase(id);
}

void Rules::handle(Session& s, const MeetRegister& m, std::uint64_t now_ms) {
  if (s.stage != Stage::fresh) return refuse(s, MeetRefusal::unexpected, now_ms);
  if (m.version != kMeetVersion) return refuse(s, MeetRefusal::version, now_ms);
  if (!addresses_.ask(s.seen, now_ms)) return refuse(s, MeetRefusal::too_many_tries, now_ms);
  if (games_.size() >= limits_.games) return refuse(s, MeetRefusal::busy, now_ms);
  const auto code = codes_.draw(now_ms, [this](CodeNumber n) { return games_.contains(n); });
  if (!code) return refuse(s, MeetRefusal::busy, now_ms);
  s.stage = Stage::host;
  s.since_ms = now_ms;
  s.code = *code;
  s.local = m.local;
  games_.emplace(*code, s.id);
  outlet_.journal(name(s) + " holds a game (" + std::to_string(games_.size()) + " games)");
  send(s, MeetRegistered{s.id, code_of(*code), kKeepAliveSeconds});
}

void Rules::handle(Session& s, const MeetLookup& m, std::uint64_t now_ms) {
  if (s.stage != Stage::fresh) return refuse(s, MeetRefusal::unexpected, now_ms);
  if (m.version != kMeetVersion) return refuse(s, MeetRefusal::version, now_ms);
  if (!addresses_.ask(s.seen, now_ms)) return refuse(s, MeetRefusal::too_many_tries, now_ms);
  const auto game = games_.find(code_number(m.code));
  if (game == games_.end()) {
    addresses_.wrong_code(s.seen, now_ms);
    return refuse(s, MeetRefusal::no_game, now_ms);
  }
  // at finds the host: a games_ entry is erased together with its host's session in end, and both
  // maps are cleared together in close.
  Session& host = sessions_.at(game->second);
  if (host.peers.size() >= kMaxRelayTargets) return refuse(s, MeetRefusal::game_full, now_ms);
  s.stage = Stage::punching;
  s.since_ms = now_ms;
  s.host = host.id;
  s.role = m.role;
  s.local = m.local;
  host.peers.push_back(s.id);
  outlet_.journal(name(s) + " comes to " + name(host) + "'s game as a " + role_name(m.role));
  // The host hears of the joiner first, while the joiner waits in punching for MeetPunched or for
  // tick. introduce reads the role and addresses set above.
  introduce(host, s);
  // Nothing to open when either side came by WebSocket: the two go through the server.
  if (s.transport != MeetTransport::udp || host.transport != MeetTransport::udp) {
    introduce_joiner(s, now_ms);
  }
}

// Whether two sessions stand behind one router: both over UDP from the same public IPv4
// address. Only the server knows both addresses, so it decides here and hands a side the
// other's addresses at home only then: at another home the same private address is a
// stranger's machine, perhaps even another game's host on the same port.
bool Rules::same_home(const Session& a, const Session& b) {
  return a.transport == MeetTransport::udp && b.transport == MeetTransport::udp &&
         a.seen.family == 4 && b.seen.family == 4 && a.seen.address == b.seen.address;
}

void Rules::introduce(const Session& to, const Session& other) {
  // A host's role field keeps its default of player, so the stage has to tell a host apart.
  const MeetRole role = other.stage == Stage::host ? MeetRole::host : other.role;
  send(to, MeetIntroduce{other.id, role, other.transport, other.seen,
                         same_home(to, other) ? other.local : std::vector<MeetEndpoint>{}});
}

// Reached from a lookup, from MeetPunched or from tick, whichever comes first. Moving to trying is
// what keeps the others from introducing the joiner twice.
void Rules::introduce_joiner(Session& joiner, std::uint64_t now_ms) {
  const auto it = sessions_.find(joiner.host);
  if (it == sessions_.end()) return;
  joiner.stage = Stage::trying;
  joiner.since_ms = now_ms;
  introduce(joiner, it->second);
}

void Rules::handle(Session& s, const MeetKeepAlive&, std::uint64_t) { send(s, MeetKeepAlive{}); }

// With host 5 and joiners 9 and 12, host 5 naming 9 gets 9, since 9's host is 5; 9 naming 5 gets
// 5; 9 naming 12 gets nullptr. So a message cannot reach outside its sender's pairs.
Rules::Session* Rules::pair_of(Session& s, SessionId peer) {
  const auto it = sessions_.find(peer);
  if (it == sessions_.end()) return nullptr;
  Session& other = it->second;
  if (s.stage == Stage::host && other.host == s.id) return &other;
  if (s.host == peer) return &other;
  return nullptr;
}

void Rules::handle(Session& s, const MeetPunched& m, std::uint64_t now_ms) {
  // A joiner that left or was introduced meanwhile is no fault of the host's.
  if (s.stage != Stage::host) return refuse(s, MeetRefusal::unexpected, now_ms);
  Session* joiner = pair_of(s, m.peer);
  // A second answer, or one that comes after tick stopped waiting, finds another stage and does
  // nothing.
  if (joiner != nullptr && joiner->stage == Stage::punching) introduce_joiner(*joiner, now_ms);
}

void Rules::handle(Session& s, const MeetDirect& m, std::uint64_t now_ms) {
  if (s.stage == Stage::fresh) return refuse(s, MeetRefusal::unexpected, now_ms);
  Session* other = pair_of(s, m.peer);
  if (other == nullptr) return;
  Session& joiner = s.stage == Stage::host ? *other : s;
  // Either side may report the link and the first report counts. The second finds the joiner in
  // direct and is dropped, as is one that comes after relayed.
  if (joiner.stage != Stage::trying) return;
  joiner.stage = Stage::direct;
  joiner.since_ms = now_ms;
  outlet_.journal(name(joiner) + " and " + name(s.stage == Stage::host ? s : *other) + ": direct");
}

void Rules::handle(Session& s, const MeetGoRelay& m, std::uint64_t now_ms) {
  if (s.stage == Stage::fresh) return refuse(s, MeetRefusal::unexpected, now_ms);
  Session* other = pair_of(s, m.peer);
  if (other == nullptr) return;
  Session& joiner = s.stage == Stage::host ? *other : s;
  Session& host = s.stage == Stage::host ? s : *other;
  // One side's request is enough, even when the pair was already direct; the other side's request
  // then changes nothing.
  if (joiner.stage == Stage::relayed) return;
  joiner.stage = Stage::relayed;
  joiner.since_ms = now_ms;
  outlet_.journal(name(joiner) + " and " + name(host) + ": relayed (" + std::to_string(relayed()) +
                  " relayed)");
  send(joiner, MeetRelaying{host.id});
  send(host, MeetRelaying{joiner.id});
}

// Counts a packet's bytes once, however many it goes to, and before the tests, so dropped packets
// count too. With the default limits and packets of 1024 bytes, 16 fit the cap; the 17th goes on
// only if reliable, and the 65th ends the session. After false, s may be gone.
bool Rules::within_rate(Session& s, std::size_t bytes, bool reliable, std::uint64_t now_ms) {
  if (elapsed(now_ms, s.window_ms) >= 1000) {
    s.window_ms = now_ms;
    s.window_bytes = 0;
  }
  s.window_bytes += static_cast<std::uint32_t>(bytes);
  if (s.window_bytes > limits_.relay_refuse_bytes) {
    refuse(s, MeetRefusal::too_fast, now_ms);
    return false;
  }
  if (s.window_bytes > limits_.relay_cap_bytes && !reliable) {
    ++capped_;
    return false;
  }
  return true;
}

void Rules::handle(Session& s, const MeetRelay& m, std::uint64_t now_ms) {
  if (s.stage != Stage::host && s.stage != Stage::relayed) {
    return refuse(s, MeetRefusal::unexpected, now_ms);
  }
  const bool reliable = (m.flags & kRelayReliable) != 0;
  // A host's relayed peers, and a relayed joiner's host: any other name is a peer that has
  // gone meanwhile (or never went through the server), and is passed over.
  std::vector<SessionId> to;
  for (const SessionId peer : m.to) {
    Session* other = pair_of(s, peer);
    if (other == nullptr) continue;
    const Session& joiner = s.stage == Stage::host ? *other : s;
    if (joiner.stage == Stage::relayed) to.push_back(peer);
  }
  // Checked even when no target is left, so packets for peers that have gone still use up the
  // sender's allowance.
  if (!within_rate(s, m.packet.size(), reliable, now_ms)) return;
  if (to.empty()) return;
  const auto bytes = encode_relayed(s.id, m.flags, m.packet);
  for (std::size_t i = 0; i + 1 < to.size(); ++i) outlet_.send(to[i], bytes, reliable);
  outlet_.send(to.back(), std::move(bytes), reliable);
}

// Counting sessions counts pairs, as only a joiner ever reaches relayed.
std::size_t Rules::relayed() const {
  return static_cast<std::size_t>(
      std::count_if(sessions_.begin(), sessions_.end(),
                    [](const auto& e) { return e.second.stage == Stage::relayed; }));
}

void Rules::tick(std::uint64_t now_ms) {
  // Numbers are gathered first and acted on after, since refuse erases from sessions_ and would
  // break the loop over it.
  std::vector<SessionId> silent, unanswered;
  for (const auto& [id, s] : sessions_) {
    std::uint64_t allowed = limits_.keep_alive_ms;
    if (s.stage == Stage::fresh) allowed = limits_.first_word_ms;
    if (s.stage == Stage::relayed) allowed = limits_.relayed_silence_ms;
    // A silence of exactly the limit is still allowed: by default a fresh session stays at 5000 ms
    // and goes at 5001.
    if (elapsed(now_ms, s.heard_ms) > allowed) silent.push_back(id);
    if (s.stage == Stage::punching && elapsed(now_ms, s.since_ms) >= kPunchWaitMs)
      unanswered.push_back(id);
  }
  for (const SessionId id : unanswered) {
    const auto it = sessions_.find(id);
    if (it != sessions_.end() && it->second.stage == Stage::punching) {
      introduce_joiner(it->second, now_ms);
    }
  }
  for (const SessionId id : silent) {
    // Looked up again, because ending a silent host also erases its joiners, which may stand later
    // in this list.
    const auto it = sessions_.find(id);
    if (it != sessions_.end()) refuse(it->second, MeetRefusal::silent, now_ms);
  }
  addresses_.expire(now_ms);
  codes_.expire(now_ms);
}

void Rules::close(std::uint64_t now_ms) {
  outlet_.journal("closing: " + std::to_string(sessions_.size()) + " sessions let go");
  // end is not used, as it would erase from the map being walked. Both maps are emptied together
  // afterwards, so no code outlives its host.
  for (auto& [id, s] : sessions_) {
    send(s, MeetClosing{});
    outlet_.let_go(id);
    addresses_.disconnect(s.seen, now_ms);
  }
  sessions_.clear();
  games_.clear();
}

}  // namespace quorvex::meet
