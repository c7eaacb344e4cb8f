#pragma once
// Where a player or a watcher connects to, as a person writes it on the command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::net {

constexpr std::uint16_t kDefaultPort = 24601;

// "name", "name:port", "1.2.3.4:port", "[2001:db8::1]:port" (IPv6 reaches only a meeting
// server, by WebSocket: ENet speaks IPv4).
struct Address {
  std::string host;
  std::uint16_t port = kDefaultPort;
};
// Reads ADDRESS[:PORT]; nullopt with `error` set when it is not one.
std::optional<Address> parse_address(std::string_view text, std::string& error);
// Reads a port number, 1 to 65535 (or 0 where `any` allows "any free port").
std::optional<std::uint16_t> parse_port(std::string_view text, bool any);
// "host:port", as the person reads it back.
std::string address_text(const Address& address);

}  // namespace quorvex::net
