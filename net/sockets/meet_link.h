#pragma once
// The link of a game that meets the other machine through a meeting server (quorvex-meet).
// One UDP socket talks to the server and to the other machines, so that the address the
// server sees is the one the other side must send to: the host registers and is given a
// code; a joiner or a watcher looks the code up and is introduced; the host sends first, to
// open its router, and the joiner connects straight to it. When that connection does not
// stand within kDirectTryMs both go through the server, which forwards the game's own
// packets unchanged. Either way the handshake, the lockstep and the watchers see peers of a
// Link; nothing the server sends is trusted beyond what its checked reader lets through.
//
// A machine that cannot reach the server over UDP (the name has no IPv4 address, or no
// answer comes within kMeetUdpTryMs) talks to it by WebSocket on the same port, over TCP and
// IPv4 or IPv6, and every game it plays goes through the server: the relay is the same.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/link.h"
#include "net/meet_messages.h"
#include "net/meet_relays.h"
#include "net/sockets/enet_link.h"
#include "net/sockets/meet_websocket.h"

namespace quorvex::net {

// How long a side that goes through the server stays quiet toward it at most.
constexpr std::uint32_t kRelayedKeepAliveMs = 1000;
// How long a game waits for the meeting server to answer.
constexpr std::uint32_t kMeetAnswerMs = 5000;
// How long a game waits for the server's UDP connection before it goes by WebSocket: long
// enough for ENet's first few tries across a lossy path.
constexpr std::uint32_t kMeetUdpTryMs = 4000;
// How far the host's first packet to a joiner goes: past its own router (and a carrier's),
// short of the joiner's, which would drop it or answer it with a refusal.
constexpr int kPunchTtl = 3;
// What this side sends through the server at most: a steady rate and a burst, so that no
// second carries more than their sum, under the server's cap on a relayed side (a lockstep
// game needs under 2 KB/s; watchers catching up take the rest). What must arrive waits its
// turn, ahead of what may be lost (keys, which repeat until acknowledged), which is let go
// while anything waits or the budget is spent.
constexpr std::uint32_t kRelayBytesPerSecond = 10 * 1024;
constexpr std::uint32_t kRelayBurstBytes = 4 * 1024;

class MeetLink final : public Link {
 public:
  // Registers with the server at `server` as a host that takes players and watchers on
  // UDP `port` (0: any free one). nullptr with `error` set when the server does not answer,
  // refuses, or `give_up` says so (then `error` is empty).
  static std::unique_ptr<MeetLink> host(const Address& server, std::uint16_t port,
                                        std::string& error, const std::function<bool()>& give_up);
  // Looks `code` up to play or to watch and is introduced to its host: the link's one
  // connection is then under way, and stands (connected) direct or through the server.
  static std::unique_ptr<MeetLink> join(const Address& server, const MeetCode& code, MeetRole role,
                                        std::string& error, const std::function<bool()>& give_up);
  ~MeetLink() override;

  // The host's code.
  const MeetCode& code() const { return code_; }
  // True when the game with `peer` goes through the server.
  bool relayed(PeerId peer) const;
  // "direct to 192.0.2.7:24601" or "through the meeting server".
  std::string way_to(PeerId peer) const;
  // True once the server has gone away (said it closes, or its connection ended) while
  // this link still counted on it.
  bool server_gone() const override { return server_gone_; }
  // Told "the meeting server went away" when it does.
  void set_say(std::function<void(const std::string&)> say);

  std::optional<LinkEvent> poll(std::uint32_t timeout_ms) override;
  void send(PeerId peer, const Message& message, bool reliable) override;
  void send_many(std::span<const PeerId> peers, const Message& message, bool reliable) override;
  void flush() override;
  void disconnect_later(PeerId peer) override;
  void drop(PeerId peer) override;
  void drop(PeerId peer, DropReason reason) override;
  std::size_t queued(PeerId peer) const override;
  std::uint32_t round_trip_ms(PeerId peer) const override;
  std::uint32_t round_trip_spread_ms(PeerId peer) const override;
  std::uint32_t quiet_ms(PeerId peer) const override;
  int socket_fd() const override;
  std::uint64_t refused_packets() const override;
  std::uint64_t bytes_sent() const override;
  std::uint64_t bytes_received() const override;

 private:
  MeetLink(std::unique_ptr<EnetLink> enet, PeerId server, std::string server_text);
  MeetLink(std::unique_ptr<MeetWebSocket> ws, std::string server_text);
  // A socket on `port` for `peers` peers with its connection to the server standing, or
  // else a WebSocket to the server under way; nullptr with `error` set (empty when given up).
  static std::unique_ptr<MeetLink> open(const Address& server, std::uint16_t port,
                                        std::size_t peers, std::string& error,
                                        const std::function<bool()>& give_up);
  // The server's connection, whichever way it goes.
  std::optional<EnetLink::RawEvent> take_server();
  void leave_server();
  // Waits for the server's connection and its first answer to `request`.
  std::optional<MeetReply> ask(const MeetRequest& request, std::string& error,
                               const std::function<bool()>& give_up);
  void send_server(const MeetRequest& request, bool reliable = true);
  // What the server said, acted on; game events it makes are queued.
  void handle(const MeetReply& reply);
  void handle_server_raw();
  void server_lost();
  // The joiner's direct tries that have not stood, let go.
  void give_up_tries();
  // The joiner's direct try is over: through the server from now on.
  void go_relay();
  void tend();
  // Sends what the budget allows of the held packets, refilling it first.
  void release();
  // Sends a Relay within the budget: one that must arrive waits its turn; one that may be
  // lost is let go while anything waits or the budget is spent.
  void relay(MeetRelay relay);
  // Lets a relayed peer go, telling it why: ahead of what waits for it when `at_once`, else
  // after it; told here as disconnected when `tell`.
  void leave(PeerId peer, DropReason reason, bool at_once, bool tell);

  std::unique_ptr<EnetLink> enet_;  // none by WebSocket: no peer comes straight in
  std::unique_ptr<MeetWebSocket> ws_;
  PeerId server_ = PeerId::none;
  bool server_up_ = false;
  std::string server_text_;
  bool server_gone_ = false;
  bool server_left_ = false;  // let go on purpose: its end is no news
  MeetCode code_;
  std::uint32_t keep_alive_ms_ = kKeepAliveSeconds * 1000;
  std::uint32_t last_to_server_ = 0;
  std::uint64_t refused_ = 0;
  std::deque<LinkEvent> pending_;
  MeetRelays relays_;
  // The joiner's: the host's number at the server, the direct connections being tried (one
  // to each of the host's addresses) and until when, whether that is still under way, and
  // the one that stood.
  std::uint32_t host_number_ = 0;
  std::vector<PeerId> tries_;
  // The host's: the addresses (IPv4, network order) of those the server introduced, the only
  // ones it takes straight in, newest last.
  std::deque<std::uint32_t> introduced_;
  PeerId direct_ = PeerId::none;
  std::uint32_t try_until_ = 0;
  bool trying_ = false;
  bool joiner_ = false;
  std::function<void(const std::string&)> say_;
  // The budget of bytes through the server, and the packets that must arrive waiting for it.
  std::uint32_t budget_ = kRelayBurstBytes;
  std::uint32_t refilled_ = 0;
  std::deque<MeetRelay> held_;
};

}  // namespace quorvex::net
