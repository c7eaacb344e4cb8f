// quorvex-meet: the meeting server that gives hosts their codes, introduces joiners and
// watchers to them, and relays the games whose routers let nothing through.

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "meet/program/server.h"
#include "net/address.h"
#include "net/meet_messages.h"

namespace {

// Turns the command line into a ServerOptions and hands it to run_server, whose result becomes the
// exit status. Arguments are read left to right, and the first one that cannot be used ends the
// program with status 2 before any socket is opened. Addresses are checked here because the server
// parses them again and reports no error for a proxy it cannot read.
constexpr const char* kUsage =
    "usage: quorvex-meet [--port PORT] [--bind ADDRESS]... [--proxy ADDRESS]...\n"
    "       quorvex-meet --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "The meeting server of Quorvex's network play. A host registers and is given a code\n"
    "(K7QM-2P9X); a player or a watcher gives the code and the server introduces the two,\n"
    "so that each sends to the other's public address and the routers between them open;\n"
    "where they do not, the server carries the game's packets itself. It keeps no file and\n"
    "writes one line an event on standard error.\n"
    "\n"
    "Options:\n"
    "  --port PORT          listen on UDP PORT (ENet, IPv4) and on TCP PORT for WebSocket\n"
    "                       (IPv4 and IPv6); 0 takes a free port, the same number for both\n"
    "                       (default 24602)\n"
    "  --bind ADDRESS       listen on this numeric address only, IPv4 (UDP and WebSocket)\n"
    "                       or IPv6 (WebSocket); again for more (default: every address)\n"
    "  --proxy ADDRESS      a TLS proxy in front of the WebSocket port, at this numeric\n"
    "                       address: a connection from it comes from the address it\n"
    "                       names last in X-Forwarded-For; again for more (default: none)\n"
    "  --help               show this help and leave\n"
    "  --version            show the version and leave\n"
    "\n"
    "It runs until SIGTERM or SIGINT, then tells every game it is going away.\n"
    "\n"
    "Exit status:\n"
    "  0   stopped by a signal\n"
    "  1   it could not listen\n"
    "  2   the command line was not understood\n";

// Returns the status as well as printing, so that main can leave with it in one statement. `what`
// comes without a newline.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "quorvex-meet: %s\n%s", what.c_str(), kUsage);
  return 2;
}

bool numeric_address(const std::string& text) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  quorvex::meet::ServerOptions options;
  options.port = quorvex::net::kDefaultMeetPort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Acts at once: what follows is never looked at, but a bad option before it has already ended
    // the run.
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("quorvex-meet %s\n", QUORVEX_VERSION);
      return 0;
    }
    if (arg == "--port" || arg == "--bind" || arg == "--proxy") {
      // The next argument is the value whatever it looks like: "--bind --port" fails on "--port"
      // as an address. "--port=5" matches no name and ends as an unknown option.
      if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--port") {
        const auto port = quorvex::net::parse_port(value, true);
        // Tests whether a number was read, not the number itself, since 0 is valid and asks for a
        // free port.
        if (!port) return usage_error("--port takes a number from 0 to 65535, not '" + value + "'");
        // A repeated --port replaces the earlier one, while --bind and --proxy add up.
        options.port = *port;
      } else {
        if (!numeric_address(value)) {
          return usage_error(std::string(arg) + " takes a numeric IPv4 or IPv6 address, not '" +
                             value + "'");
        }
        (arg == "--bind" ? options.binds : options.proxies).push_back(value);
      }
      continue;
    }
    return usage_error("unknown option '" + std::string(arg) + "'");
  }
  // Binds left empty here mean every address.
  return quorvex::meet::run_server(options);
}
