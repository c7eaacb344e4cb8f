#pragma once
// quorvex-meet in a process of its own on 127.0.0.1 (meet_process.h), and the two kinds of
// game it serves as scripted clients: one over ENet, one over WebSocket (a plain client written
// here on a TCP socket, so that the server's WebSocket is checked by other code than its own).

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/meet_messages.h"
#include "tests/meet/meet_process.h"

namespace quorvex::meet::test {

using Bytes = std::vector<std::uint8_t>;

// Whether this machine has ::1 to listen on.
inline bool ipv6_loopback() {
  const int s = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) ::close(s);
  return bound;
}

// A port free now on the loopback of `family` (AF_INET or AF_INET6) for sockets of `type`
// (SOCK_DGRAM, SOCK_STREAM); 0 when there is none.
inline std::uint16_t free_loopback_port(int family, int type) {
  const int s = ::socket(family, type, 0);
  sockaddr_storage a{};
  socklen_t n = 0;
  if (family == AF_INET6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    n = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(a);
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    n = sizeof a4;
  }
  std::uint16_t port = 0;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), n) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(a).sin_port);
  }
  if (s >= 0) ::close(s);
  return port;
}

// A game's ENet socket with its connection to the server.
class EnetClient {
 public:
  explicit EnetClient(std::uint16_t server_port) {
    static const bool started = enet_initialize() == 0;
    (void)started;
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = server_port;
    peer_ = enet_host_connect(host_, &a, 2, 0);
    ENetEvent e;
    const auto until = Clock::now() + 5s;
    while (Clock::now() < until && !connected_) {
      if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
        connected_ = true;
    }
  }
  ~EnetClient() {
    if (host_ != nullptr) enet_host_destroy(host_);
  }
  bool connected() const { return connected_; }
  // The port of the game's socket, as the kernel chose it.
  std::uint16_t port() const {
    ENetAddress a{};
    enet_socket_get_address(host_->socket, &a);
    return a.port;
  }
  void send(const net::MeetRequest& m, bool reliable = true) {
    send_bytes(net::encode_meet(m), reliable);
  }
  void send_bytes(const Bytes& b, bool reliable = true) {
    enet_peer_send(
        peer_, reliable ? 0 : 1,
        enet_packet_create(b.data(), b.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED));
    enet_host_flush(host_);
  }
  // The next message from the server within `limit`; nullopt when none came or the server
  // let this client go (then `gone()`).
  std::optional<net::MeetReply> next(std::chrono::milliseconds limit = 3s) {
    const auto until = Clock::now() + limit;
    while (inbox_.empty() && Clock::now() < until && !gone_) pump(10);
    if (inbox_.empty()) return std::nullopt;
    auto m = inbox_.front();
    inbox_.pop_front();
    return m;
  }
  bool gone() const { return gone_; }
  // Waits for the server to end the connection.
  bool wait_gone(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!gone_ && Clock::now() < until) pump(10);
    return gone_;
  }
  void pump(std::uint32_t ms) {
    ENetEvent e;
    if (enet_host_service(host_, &e, ms) <= 0) return;
    do {
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        const auto m = net::decode_meet_reply(std::span(e.packet->data, e.packet->dataLength));
        if (m) inbox_.push_back(*m);
        enet_packet_destroy(e.packet);
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        gone_ = true;
      }
    } while (enet_host_check_events(host_, &e) > 0);
  }

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  bool gone_ = false;
  std::deque<net::MeetReply> inbox_;
};

// A WebSocket client: the opening handshake, masked binary frames out, frames in. A write to
// a connection the server has closed fails rather than end the test with SIGPIPE.
class WebSocketClient {
 public:
  // `headers`: more lines of the opening request, each ending in \r\n; `address`: a numeric
  // IPv4 or IPv6 address of this machine.
  explicit WebSocketClient(std::uint16_t port, const std::string& headers = "",
                           const std::string& address = "127.0.0.1") {
    sockaddr_storage ss{};
    socklen_t size = sizeof(sockaddr_in);
    auto& in4 = reinterpret_cast<sockaddr_in&>(ss);
    auto& in6 = reinterpret_cast<sockaddr_in6&>(ss);
    if (::inet_pton(AF_INET, address.c_str(), &in4.sin_addr) == 1) {
      in4.sin_family = AF_INET;
      in4.sin_port = htons(port);
    } else if (::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr) == 1) {
      in6.sin6_family = AF_INET6;
      in6.sin6_port = htons(port);
      size = sizeof in6;
    } else {
      return;
    }
    fd_ = ::socket(ss.ss_family, SOCK_STREAM, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&ss), size) != 0) return;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string host = ss.ss_family == AF_INET6 ? "[" + address + "]" : address;
    const std::string request =
        "GET / HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Protocol: quorvex-meet\r\n" +
        headers + "\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
      return;
    const auto until = Clock::now() + 5s;
    while (Clock::now() < until) {
      if (!fill(100)) break;
      const std::string text(buffer_.begin(), buffer_.end());
      const auto end = text.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      open_ = text.rfind("HTTP/1.1 101", 0) == 0;
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(end + 4));
      break;
    }
  }
  ~WebSocketClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return open_; }
  void send(const net::MeetRequest& m) { send_bytes(net::encode_meet(m)); }
  void send_bytes(const Bytes& payload) {
    Bytes frame = {0x82};
    const std::size_t n = payload.size();
    if (n < 126) {
      frame.push_back(static_cast<std::uint8_t>(0x80 | n));
    } else if (n < 65536) {
      frame.push_back(0x80 | 126);
      frame.push_back(static_cast<std::uint8_t>(n >> 8));
      frame.push_back(static_cast<std::uint8_t>(n));
    } else {
      frame.push_back(0x80 | 127);
      for (int i = 7; i >= 0; --i) frame.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
    const std::uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.insert(frame.end(), mask, mask + 4);
    for (std::size_t i = 0; i < n; ++i) frame.push_back(payload[i] ^ mask[i % 4]);
    std::size_t at = 0;
    while (at < frame.size()) {
      const ssize_t w = ::send(fd_, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
      if (w <= 0) return;
      at += static_cast<std::size_t>(w);
    }
  }
  std::optional<net::MeetReply> next(std::chrono::milliseconds limit = 3s) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until && !closed_) {
      if (auto frame = take_frame()) {
        if (auto m = net::decode_meet_reply(*frame)) return m;
        continue;
      }
      fill(10);
    }
    return std::nullopt;
  }
  bool wait_closed(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!closed_ && Clock::now() < until) {
      take_frame();
      fill(10);
    }
    return closed_;
  }

 private:
  bool fill(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    std::uint8_t chunk[8192];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.insert(buffer_.end(), chunk, chunk + n);
    return true;
  }
  // A whole data frame's payload, or nothing yet; a close frame closes; pings are answered.
  std::optional<Bytes> take_frame() {
    if (buffer_.size() < 2) return std::nullopt;
    const std::uint8_t op = buffer_[0] & 0x0F;
    std::size_t n = buffer_[1] & 0x7F, at = 2;
    if (n == 126) {
      if (buffer_.size() < 4) return std::nullopt;
      n = (std::size_t{buffer_[2]} << 8) | buffer_[3];
      at = 4;
    } else if (n == 127) {
      if (buffer_.size() < 10) return std::nullopt;
      n = 0;
      for (int i = 0; i < 8; ++i) n = (n << 8) | buffer_[2 + static_cast<std::size_t>(i)];
      at = 10;
    }
    if (buffer_.size() < at + n) return std::nullopt;
    Bytes payload(buffer_.begin() + static_cast<long>(at),
                  buffer_.begin() + static_cast<long>(at + n));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(at + n));
    if (op == 0x8) {
      closed_ = true;
      return std::nullopt;
    }
    if (op == 0x9) {
      // A pong carries the ping's bytes back, masked as every client frame is.
      Bytes pong = {0x8A, static_cast<std::uint8_t>(0x80 | payload.size()), 0, 0, 0, 0};
      pong.insert(pong.end(), payload.begin(), payload.end());
      if (::send(fd_, pong.data(), pong.size(), MSG_NOSIGNAL) < 0) closed_ = true;
      return std::nullopt;
    }
    return payload;
  }

  int fd_ = -1;
  bool open_ = false;
  bool closed_ = false;
  std::deque<std::uint8_t> buffer_;
};

}  // namespace quorvex::meet::test
