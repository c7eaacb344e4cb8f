/*
 * Splits a typed address into host and port, and joins the two again for display. parse_address
 * takes a bracketed IPv6 address, or a host with an optional port after the last colon, and leaves
 * the default port when none is given. The host is not resolved here.
 */
#include "net/address.h"

#include <charconv>

namespace quorvex::net {

std::optional<std::uint16_t> parse_port(std::string_view text, bool any) {
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // "80x" stops short of the end and is refused, as are an empty text and a number too large for
  // unsigned.
  if (ec != std::errc() || end != text.data() + text.size() || port > 65535 ||
      (port == 0 && !any)) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

std::optional<Address> parse_address(std::string_view text, std::string& error) {
  Address a;
  if (!text.empty() && text.front() == '[') {
    // [IPv6]:PORT: the brackets keep the address's colons apart from the port's.
    const auto close = text.find(']');
    const std::string_view rest = close == std::string_view::npos ? "" : text.substr(close + 1);
    // A close of 1 means empty brackets.
    if (close == std::string_view::npos || close == 1 ||
        text.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") !=
            std::string_view::npos ||
        (!rest.empty() && rest.front() != ':')) {
      error = "\"" + std::string(text) + "\" is not ADDRESS[:PORT]";
      return std::nullopt;
    }
    a.host = std::string(text.substr(1, close - 1));
    if (!rest.empty()) {
      const auto port = parse_port(rest.substr(1), false);
      if (!port) {
        error = "the port in " + std::string(text) + " is not a number from 1 to 65535";
        return std::nullopt;
      }
      a.port = *port;
    }
    return a;
  }
  const auto colon = text.rfind(':');
  // With no colon, npos makes substr take the whole text.
  a.host = std::string(text.substr(0, colon));
  if (colon != std::string_view::npos) {
    const auto port = parse_port(text.substr(colon + 1), false);
    if (!port) {
      error = "the port in " + std::string(text) + " is not a number from 1 to 65535";
      return std::nullopt;
    }
    a.port = *port;
  }
  // A bare IPv6 address can end up here: 2001:db8::1 splits at its last colon into port 1 and host
  // 2001:db8:, whose colons give it away.
  if (a.host.empty() || a.host.find(':') != std::string::npos) {
    error = "\"" + std::string(text) + "\" is not ADDRESS[:PORT]";
    return std::nullopt;
  }
  return a;
}

std::string address_text(const Address& address) {
  const bool six = address.host.find(':') != std::string::npos;
  return (six ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace quorvex::net
