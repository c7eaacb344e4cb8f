#pragma once
// The meeting server's rules, without a socket: connections come and go by number, their
// bytes come in, and what the server sends, whom it lets go and what it journals go out
// through an Outlet. Time is the caller's, in milliseconds, so that tests count it.
//
// Every limit is here: connections and games at once, connections and asks a second per
// address, wrong codes before a pause, relayed bytes a second each way, and how long a
// connection may say nothing. Every message is read by the checked reader of
// net/meet_messages.h; one that does not read, or does not fit the moment, ends its
// connection.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "meet/address_limits.h"
#include "meet/codes.h"
#include "net/meet_messages.h"

namespace quorvex::meet {

using SessionId = std::uint32_t;

struct Limits {
  std::size_t sessions = 8192;
  // Hosts holding a code at once: the matches the server carries.
  std::size_t games = 4096;
  std::size_t codes_a_day = 1'000'000;
  AddressRules address;
  // Relayed bytes a second from one side of a game: a lockstep game sends under 2 KB. Above
  // the cap a packet that may be lost is not forwarded; above the refusal the sender is let
  // go.
  std::uint32_t relay_cap_bytes = 16 * 1024;
  std::uint32_t relay_refuse_bytes = 64 * 1024;
  // Messages a second from one connection of any kind: a relayed host with all its watchers
  // sends some forty.
  std::uint32_t messages_a_second = 1000;
  // How long a connection may be silent: before its first Register or Lookup; between a
  // host's or a waiting side's keep-alives; between a relayed side's packets.
  std::uint32_t first_word_ms = 5000;
  std::uint32_t keep_alive_ms = net::kKeepAliveSeconds * 1000 + 5000;
  std::uint32_t relayed_silence_ms = 5000;
};

class Outlet {
 public:
  virtual ~Outlet() = default;
  // Queues bytes for a connection, reliably or as a packet that may be lost.
  virtual void send(SessionId to, std::vector<std::uint8_t> bytes, bool reliable) = 0;
  // Ends a connection once what is queued for it is sent. The rules forget it at once; the
  // caller does not report its end.
  virtual void let_go(SessionId who) = 0;
  virtual void journal(std::string_view line) = 0;
};

class Rules {
 public:
  Rules(const Limits& limits, Outlet& outlet, std::function<std::uint64_t()> random);

  // A connection, numbered by the caller (never 0, never one still held), from the address
  // its packets come from. Refused (and let go) when the server or its address is full.
  void connected(SessionId id, net::MeetTransport transport, const net::MeetEndpoint& seen,
                 std::uint64_t now_ms);
  void received(SessionId id, std::span<const std::uint8_t> bytes, std::uint64_t now_ms);
  // The connection ended of itself.
  void disconnected(SessionId id, std::uint64_t now_ms);
  // The timers: silences, hosts that did not answer, expiries. Every few hundred ms.
  void tick(std::uint64_t now_ms);
  // The server is going away: Closing to everyone, everyone let go.
  void close(std::uint64_t now_ms);

  std::size_t sessions() const { return sessions_.size(); }
  std::size_t games() const { return games_.size(); }
  // Pairs that go through the server now.
  std::size_t relayed() const;
  // Packets not forwarded for the cap, since the start.
  std::uint64_t capped_packets() const { return capped_; }
  std::size_t addresses() const { return addresses_.size(); }

 private:
  enum class Stage : std::uint8_t {
    fresh,     // said nothing yet
    host,      // holds a code
    punching,  // looked a code up; its host is sending first
    trying,    // introduced; trying a direct link
    direct,    // the direct link stands
    relayed,   // goes through the server
  };
  struct Session {
    SessionId id = 0;
    net::MeetTransport transport = net::MeetTransport::udp;
    net::MeetEndpoint seen;
    std::vector<net::MeetEndpoint> local;  // what it said of its addresses at home
    Stage stage = Stage::fresh;
    std::uint64_t since_ms = 0;  // in this stage
    std::uint64_t heard_ms = 0;  // last message
    // A host's code and those who came by it; a joiner's or watcher's host and role.
    CodeNumber code = 0;
    std::vector<SessionId> peers;
    SessionId host = 0;
    net::MeetRole role = net::MeetRole::player;
    // Relayed bytes and messages in the current second.
    std::uint64_t window_ms = 0;
    std::uint32_t window_bytes = 0;
    std::uint64_t messages_window_ms = 0;
    std::uint32_t window_messages = 0;
  };

  void send(const Session& to, const net::MeetReply& reply);
  void refuse(Session& s, net::MeetRefusal reason, std::uint64_t now_ms);
  // Forgets a session, telling those it was paired with.
  void end(Session& s, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetRegister& m, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetLookup& m, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetKeepAlive& m, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetPunched& m, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetDirect& m, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetGoRelay& m, std::uint64_t now_ms);
  void handle(Session& s, const net::MeetRelay& m, std::uint64_t now_ms);
  static bool same_home(const Session& a, const Session& b);
  // Tells `to` of `other`, with its addresses at home when the two share one.
  void introduce(const Session& to, const Session& other);
  void introduce_joiner(Session& joiner, std::uint64_t now_ms);
  // The other side of a pair `s` names by number, or nullptr when `peer` is not its pair.
  Session* pair_of(Session& s, SessionId peer);
  bool within_rate(Session& s, std::size_t bytes, bool reliable, std::uint64_t now_ms);
  std::string name(const Session& s) const;

  Limits limits_;
  Outlet& outlet_;
  CodeBook codes_;
  AddressLimits addresses_;
  std::unordered_map<SessionId, Session> sessions_;
  std::unordered_map<CodeNumber, SessionId> games_;
  std::uint64_t capped_ = 0;
};

}  // namespace quorvex::meet
