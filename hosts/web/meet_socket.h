#pragma once
// The page's link to other machines: a WebSocket to the meeting server (quorvex-meet), which
// relays the game's packets to whoever is on the other side, a window or another page. A
// browser sends no UDP, so nothing is tried direct: the page registers (a host, given a code)
// or looks a code up (a player or a watcher), asks at once to go through the server, and
// from then on its peers are the server's relayed ones. The handshake, the lockstep and the
// watchers see a Link like any other. Whatever the server sends is read by the checked
// reader of net/meet_messages.h and bounded here.
//
// The socket's events come in while the page sleeps (ASYNCIFY); the link's own waits sleep
// on the browser's timers, which a hidden tab slows but does not stop, so that a host waiting
// for its player keeps its code while the person is elsewhere.

#include <emscripten/websocket.h>

#include <cstdint>
#include <memory>
#include <string>

#include "net/link.h"
#include "net/meet_messages.h"
#include "net/meet_relays.h"

namespace quorvex::web {

class MeetSocket final : public net::Link {
 public:
  // Connects to the server at `url` (ws://HOST:PORT/ or wss://...) and registers a game;
  // nullptr with `error` set when the server does not answer or refuses.
  static std::unique_ptr<MeetSocket> host(const std::string& url, std::string& error);
  // Looks `code` up to play or to watch: the link's one peer, the host, then stands once the
  // server relays it.
  static std::unique_ptr<MeetSocket> join(const std::string& url, const net::MeetCode& code,
                                          net::MeetRole role, std::string& error);
  ~MeetSocket() override;
  MeetSocket(const MeetSocket&) = delete;
  MeetSocket& operator=(const MeetSocket&) = delete;

  const net::MeetCode& code() const { return code_; }
  // The server went away (said it closes, refused this game, or the socket closed), other
  // than by letting this page go once its host had left.
  bool server_gone() const override { return gone_ && !relays_.host_left(); }

  std::optional<net::LinkEvent> poll(std::uint32_t timeout_ms) override;
  void send(net::PeerId peer, const net::Message& message, bool reliable) override;
  void send_many(std::span<const net::PeerId> peers, const net::Message& message,
                 bool reliable) override;
  void flush() override {}
  // The peer is told it is let go, and why: one socket to the server keeps every message in
  // order, so that what was sent before arrives first.
  void disconnect_later(net::PeerId peer) override { leave(peer, net::DropReason::none, true); }
  void drop(net::PeerId peer) override { leave(peer, net::DropReason::none, false); }
  void drop(net::PeerId peer, net::DropReason reason) override { leave(peer, reason, true); }
  std::size_t queued(net::PeerId peer) const override;
  std::uint32_t round_trip_ms(net::PeerId peer) const override {
    return relays_.round_trip_ms(peer);
  }
  std::uint32_t round_trip_spread_ms(net::PeerId peer) const override {
    return relays_.round_trip_spread_ms(peer);
  }
  std::uint32_t quiet_ms(net::PeerId peer) const override { return relays_.quiet_ms(peer); }
  // None: the page's waits are sleeps on its timers.
  int socket_fd() const override { return -1; }
  std::uint64_t refused_packets() const override { return refused_ + relays_.refused_packets(); }
  std::uint64_t bytes_sent() const override { return sent_; }
  std::uint64_t bytes_received() const override { return received_; }

 private:
  MeetSocket(EMSCRIPTEN_WEBSOCKET_T socket, std::string server);
  static std::unique_ptr<MeetSocket> open(const std::string& url, std::string& error);
  // Sends `request` once the socket is open and waits for the server's first answer.
  std::optional<net::MeetReply> ask(const net::MeetRequest& request, std::string& error);
  void send_server(const net::MeetRequest& request);
  void leave(net::PeerId peer, net::DropReason reason, bool tell);
  void take(const std::uint8_t* bytes, std::size_t size);
  void lost();
  void tend();

  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* self);
  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* event, void* self);
  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* self);
  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent*, void* self);

  EMSCRIPTEN_WEBSOCKET_T socket_;
  std::string server_;
  bool open_ = false;
  bool gone_ = false;
  // The first reply to what was asked, before the game's peers come.
  std::optional<net::MeetReply> answer_;
  bool asking_ = false;
  net::MeetCode code_;
  net::MeetRelays relays_;
  std::uint32_t keep_alive_ms_ = net::kKeepAliveSeconds * 1000;
  std::uint32_t last_keep_alive_ = 0;
  std::uint64_t refused_ = 0, sent_ = 0, received_ = 0;
};

}  // namespace quorvex::web
