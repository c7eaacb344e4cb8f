/*
 * Turns the system's interface list into IPv4 text, loopback included; a failed query gives an
 * empty result.
 */
#include "net/sockets/interfaces.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <arpa/inet.h>
#include <algorithm>

namespace quorvex::net {

std::vector<std::string> local_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An entry may carry no address, so null is tested first.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) out.emplace_back(text);
  }
  freeifaddrs(list);
  // Text order puts .10 before .9; std::unique drops only neighbours, so equal entries must be
  // adjacent first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace quorvex::net
