#pragma once
// Two machines playing one game in lockstep. Each runs the whole program; only keys cross.
// A machine's keys for tick T + delay leave when it enters tick T, and it enters a tick only
// once both machines' keys for it are known, so both enter the same keys at the same ticks,
// the host's before the joiner's. Keys repeat in every packet until the other acknowledges
// them, so a lost packet costs no retransmission wait. Every 18 ticks each machine sends a
// digest of its state, and a difference ends both.
//
// The two machines' ticks are kept together (net/tick_sync.h): each packet says how early the
// other's keys came, and the machine ahead asks its host to slow (TickPace). The host chooses
// the delay again every kAdaptTicks from how early the keys came, unless it was given, and
// names a tick some way ahead from which both machines change to it between rounds: at the
// first tick whose screen is the one the tick before began with (nothing moves), which is the
// same tick on both, for their games are the same. Keys are sent for their ticks, so the game
// stays the same on both whenever a change is taken, and the log holds only the keys.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/tick_input.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/pace.h"
#include "net/tick_sync.h"
#include "platform/machine.h"

namespace quorvex::net {

// Ticks between two digests, about a second.
constexpr std::int64_t kDigestTicks = 18;
// Ticks ahead of the last entered for which keys and digests are kept: an honest peer is at
// most two delays ahead, and anything further is dropped, so no peer can grow these maps.
constexpr std::int64_t kWindowTicks = 64;
// The least time between two keys packets: a machine unpaced on a fast link enters ticks
// far quicker than anyone needs them sent, and each packet may carry 48 ticks.
constexpr std::uint32_t kSendGapMs = 5;
// While this machine waits, what the other has not acknowledged goes again this often: the
// other may be waiting for a packet that was lost.
constexpr std::uint32_t kRepeatMs = 20;
// Keys packets a second that bring nothing new (no tick, no acknowledgement) before the
// peer counts as flooding: an honest one repeats itself some fifty times a second at most.
constexpr int kUselessPackets = 300;

// The machine's state at a tick start: the screen, the palette, the text screen and its
// cursor, the keyboard queue, the random state and the tick.
Sha256Digest machine_digest(Machine& machine, std::int64_t tick);

// Ticks between two choices of the delay, some twenty seconds; and ticks ahead of the host's
// that a change is named for, some two seconds, for the other to hear of it first.
constexpr std::int64_t kAdaptTicks = 364;
constexpr std::int64_t kChangeAheadTicks = 36;

class Lockstep final : public KeySource, public LocalKeyTaker, public KeysAhead, public TickPace {
 public:
  Lockstep(Link& link, PeerId peer, Seat seat, int delay, Machine& machine);

  // A computer playing this machine's seat: its presses are this machine's keys.
  void add_local_source(KeySource& source) { local_sources_.push_back(&source); }
  // What a person's key becomes before it leaves (their own worm's turn keys).
  void set_local_key_map(std::function<KeyString(const KeyString&)> map) { map_ = std::move(map); }
  // Events of every peer but the other player, which this link may carry too (the host's
  // watchers): without a taker, whoever says Hello is told there is no place for them.
  void set_bystanders(std::function<void(const LinkEvent&)> take) { bystanders_ = std::move(take); }
  // An event the link gave whoever polled it: the other player's are this game's, the rest
  // the bystanders'.
  void handle(const LinkEvent& event);

  State state_at(std::int64_t tick) override;
  int wait_fd() const override { return link_.socket_fd(); }
  void look() override { service(); }
  void at_tick_start(std::int64_t tick, const VideoMemory& screen,
                     std::vector<KeyString>& presses) override;
  void local_key(std::int64_t tick, const KeyString& key) override;

  std::int64_t entered_tick() const override { return entered_; }
  std::int64_t own_known_through() const override { return last_assigned_; }
  std::int64_t other_known_through() const override { return their_complete_; }
  void known_presses(std::int64_t tick, std::vector<KeyString>& presses) const override;

  // This program has ended at `tick` (at the start of it when the tick limit stopped it):
  // the other machine gets every key it still needs, then the leaving, which is returned
  // for whoever else should hear it.
  Leave finish(std::int64_t tick, bool tick_limit);
  // The other machine has gone (or was never there to tell).
  bool other_gone() const { return other_gone_; }

  enum class End : std::uint8_t { none, other_left, lost, disagreement };
  End end() const { return end_; }
  std::int64_t end_tick() const { return end_tick_; }
  // The line to end with: "the other player left", "the connection was lost", "the two
  // machines no longer agree at tick T"; empty while the game goes on.
  std::string end_message() const;
  // 1 for a disagreement, else 0.
  int end_status() const { return end_ == End::disagreement ? 1 : 0; }

  int delay() const { return delay_; }
  // Ticks of keys this machine holds now, its own and the other's: what a peer can make it
  // hold is bounded by the window whatever the peer says.
  std::size_t held_ticks() const { return mine_.size() + theirs_.size(); }
  // The host chooses the delay again as the game goes on (not when it was given).
  void adapt_delay(bool adapt) { adapt_ = adapt; }
  // Told of each change of the delay as it is taken: the new delay and the tick it is from.
  void on_delay_change(std::function<void(int, std::int64_t)> told) { told_ = std::move(told); }
  // Delay changes taken so far.
  std::uint64_t delay_changes() const { return delay_changes_; }
  const TickSync& sync() const { return sync_; }
  std::int64_t slowing_us() const override { return sync_.slowing_us(); }
  // How long the tick now due has been held back for the other machine's keys, 0 when it
  // is not; and the waits so far (ticks held back at all) and their total.
  std::uint32_t waiting_ms() const;
  std::uint64_t stalls() const { return stalls_; }
  std::uint64_t stalled_ms() const { return stalled_ms_; }

 private:
  void service();
  void take_keys(const Keys& keys);
  void take_digest(const Digest& digest);
  void compare(std::int64_t tick);
  void send_keys(bool waiting);
  void disagree(std::int64_t tick);
  void assign_local(std::int64_t tick);
  // A tick's presses by seat, the host's first, on both machines.
  void by_seat(const std::vector<KeyString>& own, const std::vector<KeyString>& other,
               std::vector<KeyString>& presses) const;
  // The last tick of ours the other surely has, and this machine's keys up to it let go.
  std::int64_t surely_taken() const;
  void forget_acknowledged();
  void take_delay_change(const DelayChange& change);
  // At a tick start: the host's choice of the delay, and a change due now taken.
  void choose_delay(std::int64_t tick);
  void change_delay(std::int64_t tick, bool still);

  Link& link_;
  PeerId peer_;
  Seat seat_;
  int delay_;
  Machine& machine_;
  std::vector<KeySource*> local_sources_;
  std::function<void(const LinkEvent&)> bystanders_;
  std::function<KeyString(const KeyString&)> map_;

  std::vector<KeyString> local_buffer_;  // this machine's keys since the last tick entered
  std::map<std::int64_t, std::vector<KeyString>> mine_;    // assigned, not yet entered or acked
  std::map<std::int64_t, std::vector<KeyString>> theirs_;  // received, not yet entered
  std::int64_t last_assigned_;   // the last tick this machine's keys are known for
  std::int64_t their_complete_;  // every tick up to this one has the other's keys
  std::int64_t their_ack_;       // the other has every tick of ours up to this one
  std::int64_t entered_ = -1;
  std::int64_t asked_ = -1;  // the last tick whose keys the host asked for

  TickSync sync_;
  bool adapt_ = false;
  std::optional<DelayChange> change_;  // named, not yet taken
  int lower_votes_ = 0;                // choices in a row that asked for a shorter delay
  std::uint64_t delay_changes_ = 0;
  std::function<void(int, std::int64_t)> told_;
  // The screen the last tick began with: its graphics, its text and its mode.
  std::vector<std::uint8_t> last_screen_;

  std::map<std::int64_t, Sha256Digest> our_digests_, their_digests_;

  std::uint32_t last_sent_ms_ = 0;
  std::int64_t sent_through_ = -1;  // the last assigned tick any packet carried
  std::uint32_t useless_since_ms_ = 0;
  int useless_ = 0;
  std::uint32_t last_heard_ms_;
  std::optional<std::uint32_t> waiting_since_ms_;
  std::uint64_t stalls_ = 0;
  std::uint64_t stalled_ms_ = 0;
  bool other_gone_ = false;
  bool other_said_leave_ = false;
  End end_ = End::none;
  std::int64_t end_tick_ = 0;
};

}  // namespace quorvex::net
