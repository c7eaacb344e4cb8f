#pragma once
// This machine's own addresses, for a host to tell its player where to join.

#include <string>
#include <vector>

namespace quorvex::net {

// The IPv4 addresses of this machine's interfaces, sorted, each once.
std::vector<std::string> local_addresses();

}  // namespace quorvex::net
