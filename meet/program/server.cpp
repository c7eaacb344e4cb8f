#include "meet/program/server.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "meet/rules.h"

namespace quorvex::meet {

namespace {

using namespace net;

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// ENet takes at most this many peers a host (its peer numbers have 12 bits).
constexpr std::size_t kEnetPeers = 4095;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// Channel 0 what must arrive, in order; channel 1 what may be lost (relayed keys).
constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kLossyChannel = 1;
// A peer gone quiet underneath (no acknowledgement of ENet's own pings, sent every 500 ms)
// is timed out within this.
constexpr std::uint32_t kEnetTimeoutMinMs = 2000;
constexpr std::uint32_t kEnetTimeoutMaxMs = 5000;
// Bytes queued for a WebSocket that does not read before what may be lost is not queued and
// what must arrive ends the connection.
constexpr std::size_t kWebSocketQueueBytes = 256 * 1024;
// WebSocket pings after this much quiet, and the end of a connection that answers none.
constexpr std::uint16_t kWebSocketPingSeconds = 2;
constexpr std::uint16_t kWebSocketHangupSeconds = 5;
// ENet is served every this often for its resends and pings, the rules' timers less often.
constexpr lws_usec_t kEnetServiceUs = 10 * LWS_US_PER_MS;
constexpr std::uint64_t kTickMs = 250;
// After Closing, how long what is queued has to go out.
constexpr std::uint64_t kClosingMs = 500;
// How many free ports are tried before the server says it cannot listen.
constexpr int kFreePortTries = 8;

// Where libwebsockets' lines go while the listeners open; stderr when null.
std::string* g_lws_lines = nullptr;
void lws_line(int, const char* line) {
  if (g_lws_lines == nullptr) {
    std::fprintf(stderr, "libwebsockets: %s", line);
  } else {
    *g_lws_lines += std::string("libwebsockets: ") + line;
  }
}

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

// The system's random source: a code nobody can guess.
std::uint64_t system_random() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "quorvex-meet: the system's random source failed: %s\n",
                   std::strerror(errno));
      std::exit(1);
    }
    got += static_cast<std::size_t>(n);
  }
  return value;
}

MeetEndpoint endpoint_of(const sockaddr_storage& ss) {
  MeetEndpoint e;
  if (ss.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(ss);
    e.port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      e.family = 4;
      std::memcpy(e.address.data(), in6.sin6_addr.s6_addr + 12, 4);
    } else {
      e.family = 6;
      std::memcpy(e.address.data(), in6.sin6_addr.s6_addr, 16);
    }
  } else if (ss.ss_family == AF_INET) {
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(ss);
    e = ipv4_endpoint(ntohl(in4.sin_addr.s_addr), ntohs(in4.sin_port));
  }
  return e;
}

class Server final : public Outlet {
 public:
  explicit Server(const ServerOptions& options)
      : options_(options), rules_(Limits{}, *this, system_random) {
    for (const std::string& p : options.proxies) {
      sockaddr_storage ss{};
      if (inet_pton(AF_INET, p.c_str(), &reinterpret_cast<sockaddr_in&>(ss).sin_addr) == 1) {
        ss.ss_family = AF_INET;
      } else if (inet_pton(AF_INET6, p.c_str(), &reinterpret_cast<sockaddr_in6&>(ss).sin6_addr) ==
                 1) {
        ss.ss_family = AF_INET6;
      }
      proxies_.push_back(endpoint_of(ss));
    }
  }
  ~Server() override;
  int run();

  void send(SessionId to, std::vector<std::uint8_t> bytes, bool reliable) override;
  void let_go(SessionId who) override;
  void journal(std::string_view line) override {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
  }

  static int websocket_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                                std::size_t len);
  static int enet_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                           std::size_t len);

 private:
  struct Connection {
    ENetPeer* peer = nullptr;
    lws* wsi = nullptr;
    // A WebSocket's messages waiting to be written, each with LWS_PRE bytes before it, and
    // the message being read, in pieces.
    std::deque<std::vector<std::uint8_t>> out;
    std::size_t out_bytes = 0;
    bool closing = false;
    std::vector<std::uint8_t> in;
    bool oversize = false;
  };
  struct WebSocketData {
    SessionId id;
  };

  // Opens every listener on `port` (0: a free one, the same for all); "" when they stand,
  // else what failed.
  std::string listen_on(std::uint16_t port);
  void close_listeners();
  bool listen();
  // Where a WebSocket connection comes from: its peer, or behind a proxy trusted with
  // --proxy the address the proxy names last in X-Forwarded-For (the one it saw itself).
  MeetEndpoint client_of(lws* wsi, const MeetEndpoint& peer) const;
  SessionId next_id();
  void serve_enet(ENetHost* host);
  void on_enet_event(ENetEvent& event);
  void flush_enet();
  static void on_timer(lws_sorted_usec_list_t* sul);

  ServerOptions options_;
  std::vector<MeetEndpoint> proxies_;
  Rules rules_;
  lws_context* context_ = nullptr;
  std::vector<ENetHost*> enet_hosts_;
  std::unordered_map<SessionId, Connection> connections_;
  SessionId last_id_ = 0;
  lws_sorted_usec_list_t timer_{};
  std::uint64_t last_tick_ms_ = 0;
  std::uint64_t closing_until_ms_ = 0;
  bool done_ = false;
  lws_retry_bo_t retry_{};
  std::deque<std::string> vhost_names_, vhost_addresses_;
  std::string listening_;
};

Server* g_server = nullptr;

const lws_protocols kProtocols[] = {
    {"quorvex-meet", Server::websocket_callback, sizeof(SessionId), kMaxMeetPacketBytes, 0, nullptr,
     0},
    {"quorvex-meet-udp", Server::enet_callback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

Server::~Server() { close_listeners(); }

SessionId Server::next_id() {
  do {
    ++last_id_;
  } while (last_id_ == 0 || connections_.contains(last_id_));
  return last_id_;
}

void Server::send(SessionId to, std::vector<std::uint8_t> bytes, bool reliable) {
  const auto it = connections_.find(to);
  if (it == connections_.end()) return;
  Connection& c = it->second;
  if (c.peer != nullptr) {
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet != nullptr &&
        enet_peer_send(c.peer, reliable ? kReliableChannel : kLossyChannel, packet) != 0) {
      enet_packet_destroy(packet);
    }
    return;
  }
  if (c.closing) return;
  if (c.out_bytes + bytes.size() > kWebSocketQueueBytes) {
    if (!reliable) return;
    // A reader that far behind loses what must arrive: it goes, as if it had left.
    c.out.clear();
    c.out_bytes = 0;
    lws_set_timeout(c.wsi, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
    return;
  }
  std::vector<std::uint8_t> framed(LWS_PRE + bytes.size());
  std::memcpy(framed.data() + LWS_PRE, bytes.data(), bytes.size());
  c.out_bytes += bytes.size();
  c.out.push_back(std::move(framed));
  lws_callback_on_writable(c.wsi);
}

void Server::let_go(SessionId who) {
  const auto it = connections_.find(who);
  if (it == connections_.end()) return;
  Connection& c = it->second;
  if (c.peer != nullptr) {
    c.peer->data = nullptr;
    enet_peer_disconnect_later(c.peer, 0);
    connections_.erase(it);
    return;
  }
  // Closed once what is queued is written, or in a few seconds if it never is.
  c.closing = true;
  lws_set_timeout(c.wsi, PENDING_TIMEOUT_CLOSE_SEND, 3);
  lws_callback_on_writable(c.wsi);
}

void Server::serve_enet(ENetHost* host) {
  // Each service reads what has come and sends what is due, walking every peer slot of the
  // host (some thousands) as it does: the events it queued are taken without another, and
  // another comes only for what the socket may still hold.
  ENetEvent event;
  while (enet_host_service(host, &event, 0) > 0) {
    do {
      on_enet_event(event);
    } while (enet_host_check_events(host, &event) > 0);
  }
}

void Server::on_enet_event(ENetEvent& event) {
  const auto id = static_cast<SessionId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      const SessionId fresh = next_id();
      event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(fresh));
      enet_peer_timeout(event.peer, 0, kEnetTimeoutMinMs, kEnetTimeoutMaxMs);
      connections_[fresh].peer = event.peer;
      rules_.connected(fresh, MeetTransport::udp,
                       ipv4_endpoint(ntohl(event.peer->address.host), event.peer->address.port),
                       now_ms());
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE:
      if (id != 0) {
        rules_.received(id, std::span(event.packet->data, event.packet->dataLength), now_ms());
      }
      enet_packet_destroy(event.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      if (id != 0) {
        event.peer->data = nullptr;
        connections_.erase(id);
        rules_.disconnected(id, now_ms());
      }
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

MeetEndpoint Server::client_of(lws* wsi, const MeetEndpoint& peer) const {
  const bool proxy = std::any_of(proxies_.begin(), proxies_.end(), [&](const MeetEndpoint& p) {
    return p.family == peer.family && p.address == peer.address;
  });
  if (!proxy) return peer;
  char header[256] = {};
  if (lws_hdr_copy(wsi, header, sizeof header, WSI_TOKEN_X_FORWARDED_FOR) <= 0) return peer;
  std::string last(header);
  if (const auto comma = last.rfind(','); comma != std::string::npos) last.erase(0, comma + 1);
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  sockaddr_storage ss{};
  auto& in4 = reinterpret_cast<sockaddr_in&>(ss);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(ss);
  if (inet_pton(AF_INET, last.c_str(), &in4.sin_addr) == 1) {
    ss.ss_family = AF_INET;
  } else if (inet_pton(AF_INET6, last.c_str(), &in6.sin6_addr) == 1) {
    ss.ss_family = AF_INET6;
  } else {
    return peer;  // a proxy that names nobody readable: the proxy itself is the peer
  }
  return endpoint_of(ss);
}

void Server::flush_enet() {
  for (ENetHost* host : enet_hosts_) enet_host_flush(host);
}

int Server::enet_callback(lws* wsi, lws_callback_reasons reason, void*, void*, std::size_t) {
  if (reason == LWS_CALLBACK_RAW_RX_FILE && g_server != nullptr) {
    g_server->serve_enet(static_cast<ENetHost*>(lws_get_opaque_user_data(wsi)));
    g_server->flush_enet();
  }
  return 0;
}

int Server::websocket_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                               std::size_t len) {
  Server* self = g_server;
  auto* id = static_cast<SessionId*>(user);
  if (self == nullptr) return 0;
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED: {
      sockaddr_storage ss{};
      socklen_t ss_len = sizeof ss;
      if (getpeername(lws_get_socket_fd(wsi), reinterpret_cast<sockaddr*>(&ss), &ss_len) != 0)
        return -1;
      *id = self->next_id();
      self->connections_[*id].wsi = wsi;
      self->rules_.connected(*id, MeetTransport::websocket, self->client_of(wsi, endpoint_of(ss)),
                             now_ms());
      break;
    }
    case LWS_CALLBACK_RECEIVE: {
      const auto it = self->connections_.find(*id);
      if (it == self->connections_.end() || it->second.closing) break;
      Connection& c = it->second;
      if (c.in.size() + len > kMaxMeetPacketBytes) {
        c.oversize = true;
        c.in.clear();
      } else if (!c.oversize) {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        c.in.insert(c.in.end(), bytes, bytes + len);
      }
      if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
        // A message too long reads as nothing, which no reader takes.
        std::vector<std::uint8_t> message;
        message.swap(c.in);
        c.oversize = false;
        self->rules_.received(*id, message, now_ms());
      }
      break;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      const auto it = self->connections_.find(*id);
      if (it == self->connections_.end()) return -1;
      Connection& c = it->second;
      if (!c.out.empty()) {
        std::vector<std::uint8_t>& framed = c.out.front();
        const std::size_t n = framed.size() - LWS_PRE;
        if (lws_write(wsi, framed.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n))
          return -1;
        c.out_bytes -= n;
        c.out.pop_front();
      }
      if (!c.out.empty()) {
        lws_callback_on_writable(wsi);
      } else if (c.closing) {
        return -1;
      }
      break;
    }
    case LWS_CALLBACK_CLOSED: {
      const auto it = self->connections_.find(*id);
      if (it == self->connections_.end()) break;
      const bool closing = it->second.closing;
      self->connections_.erase(it);
      if (!closing) self->rules_.disconnected(*id, now_ms());
      break;
    }
    default:
      break;
  }
  self->flush_enet();
  return 0;
}

void Server::on_timer(lws_sorted_usec_list_t* sul) {
  Server* self = g_server;
  for (ENetHost* host : self->enet_hosts_) self->serve_enet(host);
  // After the service, whose messages were heard at their own moments: a moment taken before
  // it would be earlier than those, and a session just heard would look silent for ages.
  const std::uint64_t now = now_ms();
  if (g_stop && self->closing_until_ms_ == 0) {
    self->rules_.close(now);
    self->closing_until_ms_ = now + kClosingMs;
  }
  if (now - self->last_tick_ms_ >= kTickMs) {
    self->rules_.tick(now);
    self->last_tick_ms_ = now;
  }
  self->flush_enet();
  if (self->closing_until_ms_ != 0 && now >= self->closing_until_ms_) {
    self->done_ = true;
    lws_cancel_service(self->context_);
    return;
  }
  lws_sul_schedule(self->context_, 0, sul, on_timer, kEnetServiceUs);
}

std::string Server::listen_on(std::uint16_t port) {
  // WebSocket first: asked for port 0, its first listener takes a free TCP port, and every
  // other listener, ENet's on each IPv4 address (or all of them) too, takes the same number.
  retry_.secs_since_valid_ping = kWebSocketPingSeconds;
  retry_.secs_since_valid_hangup = kWebSocketHangupSeconds;
  lws_context_creation_info info{};
  info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
  info.gid = -1;
  info.uid = -1;
  info.fd_limit_per_thread = static_cast<unsigned>(Limits{}.sessions + 64);
  context_ = lws_create_context(&info);
  if (context_ == nullptr) return "libwebsockets did not start";
  const bool every = options_.binds.empty();
  // libwebsockets keeps the names and addresses it is given for as long as its vhosts stand.
  std::deque<std::string>& tcp = vhost_addresses_;
  tcp.assign(options_.binds.begin(), options_.binds.end());
  if (every) tcp.push_back("");
  std::deque<std::string>& names = vhost_names_;
  lws_vhost* first = nullptr;
  for (std::size_t i = 0; i < tcp.size(); ++i) {
    lws_context_creation_info v{};
    names.push_back("meet" + std::to_string(i));
    v.vhost_name = names.back().c_str();
    v.port = port;
    v.iface = tcp[i].empty() ? nullptr : tcp[i].c_str();
    v.protocols = kProtocols;
    v.retry_and_idle_policy = &retry_;
    in_addr a{};
    if (!tcp[i].empty() && inet_pton(AF_INET, tcp[i].c_str(), &a) == 1) {
      v.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
    }
    lws_vhost* vhost = lws_create_vhost(context_, &v);
    if (vhost == nullptr) {
      return "cannot listen on TCP port " + std::to_string(port) + " of " +
             (tcp[i].empty() ? "every address" : tcp[i]);
    }
    if (i == 0) {
      first = vhost;
      if (port == 0) {
        const int taken = lws_get_vhost_listen_port(vhost);
        if (taken <= 0 || taken > 65535) return "libwebsockets did not say the port it took";
        port = static_cast<std::uint16_t>(taken);
      }
    }
  }

  std::vector<std::string> v4;
  for (const std::string& b : options_.binds) {
    in_addr a{};
    if (inet_pton(AF_INET, b.c_str(), &a) == 1) v4.push_back(b);
  }
  if (every) v4.push_back("");
  for (const std::string& b : v4) {
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (!b.empty()) enet_address_set_host_ip(&address, b.c_str());
    address.port = port;
    ENetHost* host = enet_host_create(&address, kEnetPeers, 2, 0, 0);
    if (host == nullptr) {
      return "cannot listen on UDP port " + std::to_string(port) + " of " +
             (b.empty() ? "every address" : b);
    }
    enet_hosts_.push_back(host);
    // Room for a burst from thousands of peers at once (as far as the system allows).
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    host->maximumPacketSize = kMaxMeetPacketBytes;
    host->maximumWaitingData = 4 * kMaxMeetPacketBytes;
    // libwebsockets' loop waits on ENet's sockets too.
    lws_sock_file_fd_type fd{};
    fd.filefd = dup(host->socket);
    lws* wsi =
        lws_adopt_descriptor_vhost(first, LWS_ADOPT_RAW_FILE_DESC, fd, "quorvex-meet-udp", nullptr);
    if (wsi == nullptr) return "libwebsockets did not take ENet's socket";
    lws_set_opaque_user_data(wsi, host);
  }

  listening_ = "listening on port " + std::to_string(port) + " of ";
  if (every) {
    listening_ += "every address: UDP (IPv4) and WebSocket (IPv4 and IPv6)";
  } else {
    for (std::size_t i = 0; i < options_.binds.size(); ++i) {
      in_addr a{};
      const bool is_v4 = inet_pton(AF_INET, options_.binds[i].c_str(), &a) == 1;
      listening_ += (i > 0 ? ", " : "") + options_.binds[i] +
                    (is_v4 ? " (UDP and WebSocket)" : " (WebSocket)");
    }
  }
  return "";
}

void Server::close_listeners() {
  if (context_ != nullptr) lws_context_destroy(context_);
  context_ = nullptr;
  for (ENetHost* host : enet_hosts_) enet_host_destroy(host);
  enet_hosts_.clear();
  vhost_names_.clear();
  vhost_addresses_.clear();
}

bool Server::listen() {
  // A free number the first listener took can be another's on another address or for UDP:
  // then all are let go and another number tried, and what libwebsockets said of the try is
  // told only if it was the last.
  std::string lws_lines;
  g_lws_lines = &lws_lines;
  std::string failed;
  for (int tries = 1;; ++tries) {
    lws_lines.clear();
    failed = listen_on(options_.port);
    if (failed.empty() || options_.port != 0 || tries == kFreePortTries) break;
    close_listeners();
  }
  g_lws_lines = nullptr;
  std::fputs(lws_lines.c_str(), stderr);
  if (failed.empty()) return true;
  std::fprintf(stderr, "quorvex-meet: %s\n", failed.c_str());
  return false;
}

int Server::run() {
  if (enet_initialize() != 0) {
    std::fprintf(stderr, "quorvex-meet: ENet did not start\n");
    return 1;
  }
  lws_set_log_level(LLL_ERR, lws_line);
  if (!listen()) return 1;
  journal(listening_);
  g_server = this;
  lws_sul_schedule(context_, 0, &timer_, on_timer, kEnetServiceUs);
  while (!done_) {
    if (lws_service(context_, 0) < 0) break;
  }
  journal("closed");
  g_server = nullptr;
  return 0;
}

}  // namespace

int run_server(const ServerOptions& options) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Server server(options);
  return server.run();
}

}  // namespace quorvex::meet
