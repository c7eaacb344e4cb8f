#include "net/sockets/meet_websocket.h"

#include <libwebsockets.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "net/clock.h"
#include "net/meet_messages.h"

namespace quorvex::net {

namespace {

// The server pings after this much quiet; this side ends a connection that answers none.
constexpr std::uint16_t kPingSeconds = 2;
constexpr std::uint16_t kHangupSeconds = 5;

int websocket_callback(lws* wsi, lws_callback_reasons reason, void*, void* in, std::size_t len) {
  lws_context* context = lws_get_context(wsi);
  auto* self =
      context == nullptr ? nullptr : static_cast<MeetWebSocket*>(lws_context_user(context));
  return self == nullptr ? 0 : self->serve(wsi, reason, in, len);
}

const lws_protocols kProtocols[] = {
    {"quorvex-meet", websocket_callback, 0, kMaxMeetPacketBytes, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

const lws_retry_bo_t kRetry = [] {
  lws_retry_bo_t r{};
  r.secs_since_valid_ping = kPingSeconds;
  r.secs_since_valid_hangup = kHangupSeconds;
  return r;
}();

void nothing(lws_sorted_usec_list_t*) {}

}  // namespace

std::unique_ptr<MeetWebSocket> MeetWebSocket::connect(const Address& server, std::string& error) {
  // libwebsockets' own lines would only repeat, less plainly, what the game says.
  lws_set_log_level(0, nullptr);
  auto ws = std::unique_ptr<MeetWebSocket>(new MeetWebSocket());
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.user = ws.get();
  info.gid = -1;
  info.uid = -1;
  ws->context_ = lws_create_context(&info);
  if (ws->context_ == nullptr) {
    error = "cannot start libwebsockets";
    return nullptr;
  }
  ws->host_ = server.host;
  lws_client_connect_info ci{};
  ci.context = ws->context_;
  ci.address = ws->host_.c_str();
  ci.port = server.port;
  ci.path = "/";
  ci.host = ws->host_.c_str();
  ci.origin = ws->host_.c_str();
  ci.protocol = kProtocols[0].name;
  ci.retry_and_idle_policy = &kRetry;
  ci.pwsi = &ws->wsi_;
  if (lws_client_connect_via_info(&ci) == nullptr && !ws->ended_) {
    ws->ended();
  }
  return ws;
}

MeetWebSocket::~MeetWebSocket() { close(); }

void MeetWebSocket::ended() {
  if (ended_) return;
  ended_ = true;
  open_ = false;
  wsi_ = nullptr;
  events_.push_back({LinkEvent::Kind::disconnected, {}});
}

int MeetWebSocket::serve(lws* wsi, int reason, void* in, std::size_t len) {
  if (context_ == nullptr) return 0;
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      wsi_ = wsi;
      open_ = true;
      events_.push_back({LinkEvent::Kind::connected, {}});
      if (!out_.empty()) lws_callback_on_writable(wsi);
      break;
    case LWS_CALLBACK_CLIENT_RECEIVE: {
      received_ += len;
      if (in_.size() + len > kMaxMeetPacketBytes) {
        oversize_ = true;
        in_.clear();
      } else if (!oversize_) {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        in_.insert(in_.end(), bytes, bytes + len);
      }
      if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
        // A message too long reads as nothing, which no reader takes.
        std::vector<std::uint8_t> message;
        message.swap(in_);
        oversize_ = false;
        events_.push_back({LinkEvent::Kind::message, std::move(message)});
      }
      break;
    }
    case LWS_CALLBACK_CLIENT_WRITEABLE:
      // As many as the socket takes now: one a call would let a queue build up behind the
      // game, and its round trip with it.
      while (!out_.empty()) {
        std::vector<std::uint8_t>& framed = out_.front();
        const std::size_t n = framed.size() - LWS_PRE;
        if (lws_write(wsi, framed.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) {
          return -1;
        }
        sent_ += n;
        out_bytes_ -= n;
        out_.pop_front();
        if (lws_send_pipe_choked(wsi)) break;
      }
      if (!out_.empty()) lws_callback_on_writable(wsi);
      break;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
    case LWS_CALLBACK_CLIENT_CLOSED:
      ended();
      break;
    default:
      break;
  }
  return 0;
}

void MeetWebSocket::send(std::span<const std::uint8_t> bytes, bool reliable) {
  if (ended_) return;
  if (out_bytes_ + bytes.size() > kWebSocketQueueBytes) {
    if (!reliable) return;
    // What must arrive cannot: the connection is no use any longer.
    close();
    return;
  }
  std::vector<std::uint8_t> framed(LWS_PRE + bytes.size());
  std::memcpy(framed.data() + LWS_PRE, bytes.data(), bytes.size());
  out_.push_back(std::move(framed));
  out_bytes_ += bytes.size();
  if (open_) lws_callback_on_writable(wsi_);
}

std::optional<MeetWebSocket::Event> MeetWebSocket::take() {
  if (events_.empty()) return std::nullopt;
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void MeetWebSocket::wait(std::uint32_t timeout_ms) {
  const std::uint32_t until = now_ms() + timeout_ms;
  lws_sorted_usec_list_t wake{};
  do {
    if (ended_ || context_ == nullptr) return;
    const std::uint32_t left = reached(until) ? 0 : until - now_ms();
    // A look that may not wait: libwebsockets is served only when there is something to
    // read or to write, since its own sleep is bounded by its timers alone.
    if (left == 0 && open_ && out_.empty()) {
      pollfd p{lws_get_socket_fd(wsi_), POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
    }
    // A timer at the end of this wait bounds libwebsockets' sleep; one already due would
    // be run before it sleeps, and bound nothing.
    lws_sul_schedule(context_, 0, &wake, nothing,
                     static_cast<lws_usec_t>(std::max<std::uint32_t>(left, 1)) * LWS_US_PER_MS);
    if (lws_service(context_, 0) < 0) ended();
  } while (events_.empty() && !reached(until));
  if (context_ != nullptr) {
    lws_sul_schedule(context_, 0, &wake, nullptr, LWS_SET_TIMER_USEC_CANCEL);
  }
}

void MeetWebSocket::flush() { wait(0); }

void MeetWebSocket::close() {
  if (context_ == nullptr) return;
  // The connection's end closes its socket: the server hears at once that this side went.
  lws_context* c = context_;
  context_ = nullptr;
  ended_ = true;
  open_ = false;
  wsi_ = nullptr;
  lws_context_destroy(c);
}

int MeetWebSocket::socket_fd() const {
  return wsi_ != nullptr && open_ ? lws_get_socket_fd(wsi_) : -1;
}

}  // namespace quorvex::net
