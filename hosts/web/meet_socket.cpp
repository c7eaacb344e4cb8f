#include "hosts/web/meet_socket.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "net/clock.h"

namespace quorvex::web {

namespace {

// How long the page waits for the meeting server to open the socket and answer.
constexpr std::uint32_t kAnswerMs = 5000;
// A relayed side that says nothing for 5 s is let go by the server: the page speaks well
// within that whatever the game sends.
constexpr std::uint32_t kRelayedKeepAliveMs = 2000;
// Events the game has not taken yet: far more than a tab held back for the silence limit
// gathers; past it the server is flooding the page, which then lets it go.
constexpr std::size_t kMaxPendingEvents = 20000;
// The socket's bytes not yet sent, counted as messages of about this size for the watchers'
// bounds.
constexpr std::size_t kQueuedMessageBytes = 256;
constexpr std::uint32_t kWaitStepMs = 4;

}  // namespace

MeetSocket::MeetSocket(EMSCRIPTEN_WEBSOCKET_T socket, std::string server)
    : socket_(socket), server_(std::move(server)) {
  emscripten_websocket_set_onopen_callback(socket_, this, on_open);
  emscripten_websocket_set_onmessage_callback(socket_, this, on_message);
  emscripten_websocket_set_onerror_callback(socket_, this, on_error);
  emscripten_websocket_set_onclose_callback(socket_, this, on_close);
}

MeetSocket::~MeetSocket() {
  // The server hears at once that this game has gone, and tells the other side.
  if (!gone_) emscripten_websocket_close(socket_, 1000, "");
  emscripten_websocket_delete(socket_);
}

std::unique_ptr<MeetSocket> MeetSocket::open(const std::string& url, std::string& error) {
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = "quorvex-meet";
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) {
    error = net::meet_no_answer_text(url);
    return nullptr;
  }
  return std::unique_ptr<MeetSocket>(new MeetSocket(socket, url));
}

std::unique_ptr<MeetSocket> MeetSocket::host(const std::string& url, std::string& error) {
  auto link = open(url, error);
  if (!link) return nullptr;
  // A page knows no address of its own worth giving: nothing is tried direct.
  const auto reply = link->ask(net::MeetRegister{net::kMeetVersion, {}}, error);
  if (!reply) return nullptr;
  if (const auto* r = std::get_if<net::MeetRegistered>(&*reply)) {
    link->code_ = r->code;
    link->keep_alive_ms_ =
        std::clamp<std::uint32_t>(r->keep_alive_seconds, 1, net::kKeepAliveSeconds) * 1000;
    return link;
  }
  const auto* refused = std::get_if<net::MeetRefused>(&*reply);
  error = refused ? net::refusal_text(refused->reason, nullptr) : net::meet_no_answer_text(url);
  return nullptr;
}

std::unique_ptr<MeetSocket> MeetSocket::join(const std::string& url, const net::MeetCode& code,
                                             net::MeetRole role, std::string& error) {
  auto link = open(url, error);
  if (!link) return nullptr;
  const auto reply = link->ask(net::MeetLookup{net::kMeetVersion, role, code, {}}, error);
  if (!reply) return nullptr;
  const auto* intro = std::get_if<net::MeetIntroduce>(&*reply);
  if (intro == nullptr || intro->role != net::MeetRole::host) {
    const auto* refused = std::get_if<net::MeetRefused>(&*reply);
    error = refused ? net::refusal_text(refused->reason, &code) : net::meet_no_answer_text(url);
    return nullptr;
  }
  link->code_ = code;
  link->relays_.join(intro->peer);
  // Nothing to try from a browser: through the server at once.
  link->send_server(net::MeetGoRelay{intro->peer});
  return link;
}

std::optional<net::MeetReply> MeetSocket::ask(const net::MeetRequest& request, std::string& error) {
  const std::uint32_t deadline = net::now_ms() + kAnswerMs;
  bool sent = false;
  asking_ = true;
  while (!gone_ && !answer_ && !net::reached(deadline)) {
    if (open_ && !sent) {
      send_server(request);
      last_keep_alive_ = net::now_ms();
      sent = true;
    }
    emscripten_sleep(kWaitStepMs);
  }
  asking_ = false;
  if (!answer_) {
    error = net::meet_no_answer_text(server_);
    return std::nullopt;
  }
  auto reply = std::move(answer_);
  answer_.reset();
  return reply;
}

void MeetSocket::send_server(const net::MeetRequest& request) {
  if (gone_ || !open_) return;
  std::vector<std::uint8_t> bytes = net::encode_meet(request);
  if (emscripten_websocket_send_binary(socket_, bytes.data(),
                                       static_cast<std::uint32_t>(bytes.size())) ==
      EMSCRIPTEN_RESULT_SUCCESS) {
    sent_ += bytes.size();
  }
}

void MeetSocket::lost() {
  if (gone_) return;
  gone_ = true;
  relays_.server_gone();
}

void MeetSocket::take(const std::uint8_t* bytes, std::size_t size) {
  received_ += size;
  auto reply = size <= net::kMaxMeetPacketBytes
                   ? net::decode_meet_reply(std::span<const std::uint8_t>(bytes, size))
                   : std::nullopt;
  if (!reply) {
    ++refused_;
    return;
  }
  if (std::holds_alternative<net::MeetKeepAlive>(*reply)) return;
  if (asking_) {
    // The first word after a question is its answer; a refusal then is no game's end.
    if (!answer_) answer_ = std::move(reply);
    return;
  }
  if (const auto* r = std::get_if<net::MeetRelaying>(&*reply)) {
    relays_.add(r->peer);
    return;
  }
  if (std::holds_alternative<net::MeetClosing>(*reply) ||
      std::holds_alternative<net::MeetRefused>(*reply)) {
    lost();
    return;
  }
  // Introduce: a joiner or a watcher for this page's game asks for the relay itself.
  relays_.handle(*reply);
  if (relays_.pending_count() > kMaxPendingEvents) {
    emscripten_websocket_close(socket_, 1008, "too much");
    lost();
  }
}

EM_BOOL MeetSocket::on_open(int, const EmscriptenWebSocketOpenEvent*, void* self) {
  static_cast<MeetSocket*>(self)->open_ = true;
  return EM_TRUE;
}

EM_BOOL MeetSocket::on_message(int, const EmscriptenWebSocketMessageEvent* event, void* self) {
  auto& link = *static_cast<MeetSocket*>(self);
  if (event->isText) {
    ++link.refused_;
  } else {
    link.take(event->data, event->numBytes);
  }
  return EM_TRUE;
}

EM_BOOL MeetSocket::on_error(int, const EmscriptenWebSocketErrorEvent*, void* self) {
  static_cast<MeetSocket*>(self)->lost();
  return EM_TRUE;
}

EM_BOOL MeetSocket::on_close(int, const EmscriptenWebSocketCloseEvent*, void* self) {
  static_cast<MeetSocket*>(self)->lost();
  return EM_TRUE;
}

void MeetSocket::tend() {
  if (gone_ || !open_) return;
  const std::uint32_t every =
      relays_.empty() ? keep_alive_ms_ : std::min(keep_alive_ms_, kRelayedKeepAliveMs);
  if (net::since(last_keep_alive_) >= every) {
    send_server(net::MeetKeepAlive{});
    last_keep_alive_ = net::now_ms();
  }
  if (auto relay = relays_.keep_alive()) send_server(*relay);
}

std::optional<net::LinkEvent> MeetSocket::poll(std::uint32_t timeout_ms) {
  const std::uint32_t until = net::now_ms() + timeout_ms;
  for (;;) {
    tend();
    if (auto e = relays_.next()) return e;
    if (net::reached(until)) return std::nullopt;
    emscripten_sleep(std::min<std::uint32_t>(kWaitStepMs, until - net::now_ms()));
  }
}

void MeetSocket::send(net::PeerId peer, const net::Message& message, bool reliable) {
  // A peer that has gone meanwhile is sent nothing.
  if (!relays_.has(peer)) return;
  send_server(relays_.wrap(peer, message, reliable));
}

void MeetSocket::send_many(std::span<const net::PeerId> peers, const net::Message& message,
                           bool reliable) {
  if (auto fanned = relays_.wrap(peers, message, reliable)) send_server(*fanned);
}

void MeetSocket::leave(net::PeerId peer, net::DropReason reason, bool tell) {
  if (auto word = relays_.leave(peer, static_cast<std::uint32_t>(reason), tell)) {
    send_server(*word);
  }
}

std::size_t MeetSocket::queued(net::PeerId peer) const {
  if (gone_ || !relays_.has(peer)) return 0;
  unsigned long long buffered = 0;
  emscripten_websocket_get_buffered_amount(socket_, &buffered);
  return static_cast<std::size_t>((buffered + kQueuedMessageBytes - 1) / kQueuedMessageBytes);
}

}  // namespace quorvex::web
