#pragma once
// What both programs do to play over a network: the options (--host, --join, --watch,
// --delay), the handshake with this machine's data, and the keys a person at either machine
// presses for their own worm.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/lockstep.h"
#include "net/meet_messages.h"
#include "net/watchers.h"
#include "players/seats.h"
#include "players/skill.h"

namespace quorvex {

struct NetworkOptions {
  enum class Mode : std::uint8_t { none, host, join, watch };
  Mode mode = Mode::none;
  std::uint16_t port = net::kDefaultPort;  // --host's
  net::Address address;                    // --join's and --watch's, without a meeting server
  std::optional<int> delay;                // --delay N, 1 to 8
  // --meet SERVER[:PORT], or QUORVEX_MEET's: the meeting server, and the code --join and
  // --watch take with it.
  std::optional<net::Address> meet;
  net::MeetCode code;
  // --join's or --watch's word, read once every option is known (finish_network_options).
  std::string target;
  bool meet_given = false;
};

// Takes args[i] when it is one of the network options, with its value, moving i past them:
// 1 when taken, 0 when args[i] is none of them, -1 with `error` set when its value is wrong.
// port_optional: --host may stand without a port (the game's), else it needs one (the tool's).
int take_network_option(const std::vector<std::string>& args, std::size_t& i,
                        NetworkOptions& options, std::string& error, bool port_optional);
// Reads --join's and --watch's word once the meeting server is known, given or from
// `meet_default` (QUORVEX_MEET's value, or null): with --meet, a code; with the default alone,
// a code when it reads as one, else an address. The error, or empty.
std::string finish_network_options(NetworkOptions& options, const char* meet_default);
// Reads --meet's SERVER[:PORT], the meeting server's port when none is given.
std::optional<net::Address> parse_meet_server(std::string_view text, std::string& error);
// Why the options cannot be played together, or empty: a game is hosted or joined, not both;
// --delay belongs to the host; --computer may take only this machine's own seat.
std::string check_network_options(const NetworkOptions& options,
                                  const players::ComputerSeats& seats);

// The handshake for options.mode: hosting waits for a player, joining joins. `say` is told
// each line the person should read; `give_up` is asked while waiting.
net::Handshake start_network_game(const NetworkOptions& options,
                                  const std::filesystem::path& data_dir,
                                  std::int32_t start_hundredths, double melt_rate,
                                  const std::function<void(const std::string&)>& say,
                                  const std::function<bool()>& give_up);

// Hosting and joining straight over UDP: the host tells `options.say` each address it
// listens on before it waits.
net::Handshake host_directly(std::uint16_t port, const net::HostOptions& options,
                             const net::Hello& ours);
net::Handshake join_directly(const net::Address& address, const net::Hello& ours,
                             const std::function<bool()>& give_up);

// Hosting and joining by a code through the meeting server `server`: the host tells
// `options.say` its code ("code K7QM-2P9X") before it waits.
net::Handshake host_by_code(const net::Address& server, std::uint16_t port,
                            const net::HostOptions& options, const net::Hello& ours);
net::Handshake join_by_code(const net::Address& server, const net::MeetCode& code,
                            const net::Hello& ours, const std::function<bool()>& give_up);
// Once the game is agreed, a game met through the meeting server that goes on without it
// tells `say` when it goes ("the meeting server went away"); one through the server ends
// with it, and its end says why. `say` must last as long as the link: the handshake's may
// speak to a wait that is over by then.
void say_during_game(net::NetGame& game, std::function<void(const std::string&)> say);

// The line both machines show once the game is agreed: "online, delay 2 ticks", or
// "online (relayed), delay 2 ticks" through a meeting server.
std::string online_text(int delay, bool relayed = false);
// What a joiner says once the game is agreed: "online with 192.168.1.5:24601, delay 2 ticks",
// or with the code it joined by ("online with K7QM-2P9X, delay 2 ticks").
std::string joined_text(const NetworkOptions& options, int delay);

// What a key pressed at this machine becomes: the turn keys of both players turn this
// machine's person's own worm (player 1 at the host, 2 at the joiner), or nothing when the
// computer plays that worm.
std::function<KeyString(const KeyString&)> own_worm_keys(net::Seat seat, bool computer_plays_it);

// A network game's part on this machine: a player's lockstep (with, at the host, its
// watchers), or a watcher's feed.
class NetworkPlay {
 public:
  // The person's keys turn toward their own worm, and the computers (which play this
  // machine's seat, if any) press this machine's keys. `say` is told of watchers coming and
  // going.
  NetworkPlay(net::NetGame& game, Machine& machine,
              const std::vector<std::unique_ptr<ComputerKeySource>>& computers,
              std::function<void(const std::string&)> say);

  // Onto `host` (the virtual machine's or a paced one): the game's keys come from here, the
  // host's own go here, and the watchers see every input entered.
  template <class Host>
  void attach(Host& host) {
    host.divert_keys(taker());
    host.add_source(source());
    // A paced host slows as the lockstep asks; the virtual machine has no clock to slow.
    if constexpr (requires { host.follow(*lockstep_); }) {
      if (lockstep_) host.follow(*lockstep_);
    }
    if (watchers_) host.add_observer(*watchers_);
  }
  NetworkPlay(NetworkPlay&&) = delete;
  ~NetworkPlay();

  net::Lockstep* lockstep() { return lockstep_.get(); }
  net::WatchFeed* feed() { return feed_.get(); }

  // This program has ended at `tick` (at its start when the tick limit stopped it): the other
  // machine and the watchers get what they still need, or the host hears the watcher go.
  void finish(std::int64_t tick, bool tick_limit);
  // How the other machines ended this game: the line to end with (empty when they did not)
  // and the status it asks for (0 when it asks for none).
  std::string end_message() const;
  int end_status() const;

 private:
  class Hosting;
  KeySource& source();
  LocalKeyTaker& taker();
  net::Link* link_ = nullptr;
  bool relayed_ = false;
  std::unique_ptr<net::Lockstep> lockstep_;
  std::unique_ptr<Hosting> hosting_;
  std::unique_ptr<net::Watchers> watchers_;
  std::unique_ptr<net::WatchFeed> feed_;
};

}  // namespace quorvex
