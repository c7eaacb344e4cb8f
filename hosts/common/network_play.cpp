/*
 * Turns the network words of a command line into a NetworkOptions, and that into a finished
 * handshake. take_network_option fills the options word by word, finish_network_options then
 * settles whether the target is a code or an address, and check_network_options refuses
 * combinations that make no game. start_network_game expects these steps to be done, as it reads
 * the code, address and meeting server without checking them again. It describes this machine's
 * data in a hello and takes one of four routes: hosting or joining, each through a meeting server
 * or directly. Option errors come back as text, while a failed route returns a Handshake that
 * carries the reason.
 */
#include "hosts/common/network_play.h"

#include <charconv>

#include "hosts/common/level_rows.h"
#include "net/lines.h"
#include "net/sockets/enet_link.h"
#include "net/sockets/interfaces.h"
#include "net/sockets/meet_link.h"

namespace quorvex {

// On success i rests on the last word consumed, the option itself or its value, so the caller's
// loop still has to step once more.
int take_network_option(const std::vector<std::string>& args, std::size_t& i,
                        NetworkOptions& options, std::string& error, bool port_optional) {
  const std::string& a = args[i];
  const bool has_value = i + 1 < args.size();
  if (a == "--host") {
    options.mode = NetworkOptions::Mode::host;
    // With an optional port, a following word that begins with "--" is the next option: `--host
    // --delay 3` leaves options.port as it was. Where the port is required, that same word is read
    // as the port and refused.
    const bool value_follows = has_value && (!port_optional || args[i + 1].rfind("--", 0) != 0);
    if (!value_follows) {
      if (port_optional) return 1;
      error = "--host needs a port";
      return -1;
    }
    const auto port = net::parse_port(args[++i], true);
    if (!port) {
      error = "--host takes a UDP port from 0 (any free one) to 65535, not " + args[i];
      return -1;
    }
    options.port = *port;
    return 1;
  }
  if (a == "--join" || a == "--watch") {
    if (!has_value) {
      error = a + " needs ADDRESS[:PORT], or CODE with --meet";
      return -1;
    }
    options.mode = a == "--join" ? NetworkOptions::Mode::join : NetworkOptions::Mode::watch;
    // An address or a code: which, --meet (wherever it stands) says.
    options.target = args[++i];
    return 1;
  }
  if (a == "--meet") {
    if (!has_value) {
      error = "--meet needs SERVER[:PORT]";
      return -1;
    }
    options.meet = parse_meet_server(args[++i], error);
    if (!options.meet) {
      error = "--meet: " + error;
      return -1;
    }
    // Kept apart from options.meet because finish_network_options may fill that from the default,
    // and a server asked for by hand is treated more strictly.
    options.meet_given = true;
    return 1;
  }
  if (a == "--delay") {
    int n = 0;
    const std::string* v = has_value ? &args[i + 1] : nullptr;
    // Without a value the result is a default one whose ec looks like success, so !v has to be
    // tested first below. Comparing end with the end of the text refuses "3x", where from_chars
    // would stop after the 3 and report no error.
    const auto [end, ec] =
        v ? std::from_chars(v->data(), v->data() + v->size(), n) : std::from_chars_result{};
    if (!v || ec != std::errc() || end != v->data() + v->size() || n < net::kMinDelay ||
        n > net::kMaxDelay) {
      error = "--delay takes a whole number of ticks from " + std::to_string(net::kMinDelay) +
              " to " + std::to_string(net::kMaxDelay);
      return -1;
    }
    ++i;
    options.delay = n;
    return 1;
  }
  return 0;
}

std::optional<net::Address> parse_meet_server(std::string_view text, std::string& error) {
  auto server = net::parse_address(text, error);
  // Only a text without a colon gets the meeting port, so a port that was written out is kept.
  if (server && text.find(':') == std::string_view::npos) server->port = net::kDefaultMeetPort;
  return server;
}

std::string finish_network_options(NetworkOptions& options, const char* meet_default) {
  using Mode = NetworkOptions::Mode;
  const bool by_code_only = options.meet_given;
  // A local game never looks at the default, so a malformed one cannot stop it. A host does take
  // it, and is then hosted by code.
  if (!options.meet && meet_default != nullptr && *meet_default != '\0' &&
      options.mode != Mode::none) {
    std::string error;
    options.meet = parse_meet_server(meet_default, error);
    if (!options.meet) return "QUORVEX_MEET: " + error;
  }
  // A host has no target to read, so its options are complete here.
  if (options.mode != Mode::join && options.mode != Mode::watch) return {};
  const std::string option = options.mode == Mode::join ? "--join" : "--watch";
  if (options.meet) {
    if (const auto code = net::parse_code(options.target)) {
      options.code = *code;
      return {};
    }
    if (by_code_only) {
      return option + " takes a game's code with --meet (like K7QM-2P9X), not " + options.target;
    }
    // The server came from the environment and this is an address: a game straight there.
    options.meet.reset();
  }
  // No meeting server is set from here on, and that is what sends start_network_game down the
  // direct route.
  std::string error;
  const auto address = net::parse_address(options.target, error);
  if (!address) return option + ": " + error;
  options.address = *address;
  return {};
}

std::string check_network_options(const NetworkOptions& options,
                                  const players::ComputerSeats& seats) {
  using Mode = NetworkOptions::Mode;
  if (options.mode == Mode::none) {
    if (options.meet_given) return "--meet is for a network game (--host, --join or --watch)";
    return options.delay ? "--delay is for a network game (--host or --join)" : "";
  }
  if (options.delay && options.mode != Mode::host) return "--delay is the host's to choose";
  if (options.mode == Mode::watch) {
    return seats.plays[0] || seats.plays[1] ? "a watcher has no seat for --computer" : "";
  }
  // Seats count from 0 and the message from 1. For a host own is 0, so plays[1] is refused and the
  // text names players 1 and 2; for a joiner own is 1, so plays[0] is refused and it names 2 and
  // 1.
  const std::size_t own = options.mode == Mode::host ? 0 : 1;
  if (seats.plays[1 - own]) {
    return "--computer may play only this machine's own player (" + std::to_string(own + 1) +
           "): the other machine plays player " + std::to_string(2 - own);
  }
  return {};
}

net::Handshake start_network_game(const NetworkOptions& options,
                                  const std::filesystem::path& data_dir,
                                  std::int32_t start_hundredths, double melt_rate,
                                  const std::function<void(const std::string&)>& say,
                                  const std::function<bool()>& give_up) {
  const net::Role role =
      options.mode == NetworkOptions::Mode::watch ? net::Role::watcher : net::Role::player;
  auto files = net::data_digests(data_dir, level_rows(data_dir));
  // Asked before any link is opened and before files is moved into the hello, so data that cannot
  // be described ends the start without reaching the other machine.
  if (std::string why = net::undescribable(files); !why.empty()) {
    net::Handshake refused;
    refused.error = (data_dir / "quorvex.lev").string() + ": " + why;
    return refused;
  }
  const net::Hello ours = net::our_hello(role, std::move(files));
  if (options.mode == NetworkOptions::Mode::host) {
    net::HostOptions host;
    host.delay = options.delay;
    host.start_hundredths = start_hundredths;
    host.melt_rate = melt_rate;
    host.say = say;
    host.give_up = give_up;
    if (options.meet) return host_by_code(*options.meet, options.port, host, ours);
    return host_directly(options.port, host, ours);
  }
  if (options.meet) {
    say((role == net::Role::watcher ? "watching " : "joining ") + net::format_code(options.code) +
        " through the meeting server " + address_text(*options.meet));
    return join_by_code(*options.meet, options.code, ours, give_up);
  }
  say((role == net::Role::watcher ? "watching " : "joining ") + address_text(options.address));
  return join_directly(options.address, ours, give_up);
}

namespace {

// Which way the game the handshake agreed goes, on a link met through the server.
void note_way(net::Handshake& shake) {
  // Without an agreed game there is no link or peer to ask.
  if (!shake.game) return;
  const auto* meet = dynamic_cast<const net::MeetLink*>(shake.game->link.get());
  if (meet == nullptr) return;
  shake.game->relayed = meet->relayed(shake.game->peer);
  shake.game->way = meet->way_to(shake.game->peer);
}

}  // namespace

// Relies on game.relayed, which note_way sets after a handshake by code, so it belongs after the
// handshake. On a direct link the cast below gives null and `say` is dropped.
void say_during_game(net::NetGame& game, std::function<void(const std::string&)> say) {
  // A game through the server ends with it, and its end says why: once is enough.
  if (game.relayed) return;
  if (auto* meet = dynamic_cast<net::MeetLink*>(game.link.get())) meet->set_say(std::move(say));
}

net::Handshake host_by_code(const net::Address& server, std::uint16_t port,
                            const net::HostOptions& options, const net::Hello& ours) {
  net::Handshake result;
  // result first serves only to catch the link's error; once there is a link, the handshake's own
  // result replaces it whole.
  auto link = net::MeetLink::host(server, port, result.error, options.give_up);
  if (!link) {
    // Given up while the server was asked: no failure of anyone's.
    if (result.error.empty()) result.status = 0;
    return result;
  }
  // The code has to be read before the link is moved into host_game, and told before the wait,
  // since the other player needs it to join.
  if (options.say) options.say("code " + net::format_code(link->code()));
  result = net::host_game(std::move(link), options, ours);
  note_way(result);
  return result;
}

net::Handshake join_by_code(const net::Address& server, const net::MeetCode& code,
                            const net::Hello& ours, const std::function<bool()>& give_up) {
  net::Handshake result;
  // The meeting server has its own role type, so the role in the hello is translated; both then
  // agree on whether this machine plays or watches.
  const net::MeetRole role =
      ours.role == net::Role::watcher ? net::MeetRole::watcher : net::MeetRole::player;
  auto link = net::MeetLink::join(server, code, role, result.error, give_up);
  if (!link) {
    // As when hosting, no link and no error text means the person gave up, which ends with status
    // 0.
    if (result.error.empty()) result.status = 0;
    return result;
  }
  result = net::join_game(std::move(link), net::format_code(code), ours, give_up);
  note_way(result);
  return result;
}

net::Handshake host_directly(std::uint16_t port, const net::HostOptions& options,
                             const net::Hello& ours) {
  net::Handshake result;
  auto link = net::EnetLink::listen(port, result.error);
  if (!link) return result;
  if (options.say) {
    for (const std::string& a : net::local_addresses()) {
      // The port is asked of the link, not taken from the argument: with port 0 any free one is
      // used, and only the link knows which.
      options.say("listening on " + a + ":" + std::to_string(link->port()));
    }
  }
  return net::host_game(std::move(link), options, ours);
}

net::Handshake join_directly(const net::Address& address, const net::Hello& ours,
                             const std::function<bool()>& give_up) {
  net::Handshake result;
  auto link = net::EnetLink::connect(address, result.error);
  // Unlike the route by code, a missing link is returned as it stands, with no case for giving up:
  // connect is not handed give_up, which is first passed on to join_game.
  if (!link) return result;
  return net::join_game(std::move(link), address_text(address), ours, give_up);
}

}  // namespace quorvex
