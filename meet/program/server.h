#pragma once
// quorvex-meet's sockets: the rules of meet/ on ENet (UDP, IPv4) and on WebSocket over TCP
// (IPv4 and IPv6, libwebsockets), all on one thread in libwebsockets' loop, whose poll waits
// on ENet's sockets too.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::meet {

struct ServerOptions {
  // 0: a free port, the same number for UDP and TCP.
  std::uint16_t port = 24602;
  // Numeric addresses to listen on; none: every address, IPv4 and IPv6.
  std::vector<std::string> binds;
  // Numeric addresses of TLS proxies in front of the WebSocket port: a connection from one
  // is taken to come from the last address its X-Forwarded-For names.
  std::vector<std::string> proxies;
};

// Runs until SIGTERM or SIGINT, then tells every connection the server is going away. 0 then;
// 1 with a line on stderr when it cannot listen.
int run_server(const ServerOptions& options);

}  // namespace quorvex::meet
