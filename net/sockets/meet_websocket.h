#pragma once
// A game's connection to the meeting server over WebSocket (TCP), for a machine that cannot
// reach it over UDP: one on IPv6 alone, or behind a network that lets no UDP out. Each
// meeting message is one binary message; the connection is ordered and reliable, so a game
// over it goes through the server, never direct. Everything it gives back is bounded and
// decoded by the meeting messages' checked reader, like what comes over UDP.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/sockets/enet_link.h"

struct lws;
struct lws_context;

namespace quorvex::net {

// What a WebSocket that does not read can make this side queue before it lets go of what may
// be lost; what must arrive then ends the connection.
constexpr std::size_t kWebSocketQueueBytes = 256 * 1024;

class MeetWebSocket {
 public:
  using Event = EnetLink::RawEvent;
  // A connection to ws://SERVER:PORT/ under way (connected comes as an event); nullptr with
  // `error` set when it cannot even be started.
  static std::unique_ptr<MeetWebSocket> connect(const Address& server, std::string& error);
  ~MeetWebSocket();
  MeetWebSocket(const MeetWebSocket&) = delete;
  MeetWebSocket& operator=(const MeetWebSocket&) = delete;

  // Queues one message; one that may be lost is let go when the queue is long.
  void send(std::span<const std::uint8_t> bytes, bool reliable);
  std::optional<Event> take();
  // Serves the connection until something is taken or `timeout_ms` has passed.
  void wait(std::uint32_t timeout_ms);
  // Writes what is queued now, if the connection takes it, rather than at the next wait.
  void flush();
  // Ends the connection at once.
  void close();
  int socket_fd() const;
  std::uint64_t bytes_sent() const { return sent_; }
  std::uint64_t bytes_received() const { return received_; }

  // What libwebsockets calls with: a callback reason and its bytes.
  int serve(lws* wsi, int reason, void* in, std::size_t len);

 private:
  MeetWebSocket() = default;
  void ended();

  lws_context* context_ = nullptr;
  lws* wsi_ = nullptr;
  std::string host_;  // kept for libwebsockets while the connection stands
  bool open_ = false, ended_ = false;
  std::deque<std::vector<std::uint8_t>> out_;  // each with room for the frame's header before it
  std::size_t out_bytes_ = 0;
  std::vector<std::uint8_t> in_;
  bool oversize_ = false;
  std::deque<Event> events_;
  std::uint64_t sent_ = 0, received_ = 0;
};

}  // namespace quorvex::net
