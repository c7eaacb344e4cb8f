#pragma once
// A host that runs the game's counted time paced to a real clock: the window's and the web
// page's. The rules are those of every real host, written once here; each host adds only how
// it reads its clock and how it pauses (reads its events, shows what changed, sleeps).
//
// In a round the game reads the clock on every pass, and the one pass in about 55 that enters
// a new tick shows what the previous frame drew and sleeps until that tick's moment: one
// wake-up a tick. A pass that read no clock and found no key has seen nothing that time could
// change, so the host sleeps through the ticks until an event instead (a menu waiting for a
// key costs nothing), unless a key source needs the ticks (a computer player needs them only
// in a round). Inputs that came while the game ran or slept enter at the next tick start, in
// order.
//
// A replay plays a game log instead: its presses at their ticks, its window's close where the
// logged game's closed, paced by the viewer's pause, speed and jump. Each host only maps its
// keys to the viewer's commands and shows the state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/paced/replay_control.h"
#include "input/counted_time.h"
#include "net/pace.h"
#include "platform/host.h"

namespace quorvex {

class PacedHost : public Host {
 public:
  // The clock starts at the given time of day, its tick 0 due at real moment real_now_us.
  PacedHost(std::int32_t start_hundredths, double melt_steps_per_second, std::int64_t real_now_us);

  void attach(VideoMemory& video, KeyboardQueue& keyboard) override;
  std::int32_t time_of_day_hundredths() override;
  void idle() override;
  void wait_for_press(std::uint64_t seen) override;
  void after_melt_step() override;
  std::optional<int> end_status() const override;

  // A computer player or another source of presses; an observer of every input (a recorder).
  void add_source(KeySource& source) { delivery_.add_source(source); }
  void add_observer(InputObserver& observer) { delivery_.add_observer(observer); }
  // The host's own keys go to `taker` (a network game's lockstep) instead of the keyboard.
  void divert_keys(LocalKeyTaker& taker) { delivery_.divert_keys(taker); }
  // The sources see the start of tick 0 too, as on the virtual machine: a network game's
  // lockstep sends its keys for the first ticks there.
  void sources_see_tick_zero() { tick_zero_ = true; }
  const CountedTime& clock() const { return clock_; }
  // Tick 0 is due at real moment `real_us` rather than at the host's making: a network game's
  // agreed begin, the same moment on both machines.
  void begin_at(std::int64_t real_us) { pacer_.anchor(real_us, 0); }
  // A network game's say in the pace: each tick is entered as much later than its moment as
  // `pace` asks, and the ticks after it follow from there.
  void follow(net::TickPace& pace) { pace_ = &pace; }
  // A game joined under way, whose inputs come from elsewhere: `known_after(t)` tells how
  // many ticks past t they are known for. Once more than kCatchUpTicks are, the ticks run as
  // fast as the game goes, as a replay's jump; once no more than kFollowTicks are, the game
  // follows at the real pace from there, that many ticks behind.
  static constexpr std::int64_t kCatchUpTicks = 18;
  static constexpr std::int64_t kFollowTicks = 3;
  void catch_up_with(std::function<std::int64_t(std::int64_t)> known_after) {
    known_after_ = std::move(known_after);
  }
  bool catching_up() const { return catching_up_; }

  // The program stops at the start of `tick`, its inputs not entered, as a virtual machine's
  // run stops at its tick limit: the end status is then kTickLimit, and stopped_at() the
  // tick. A network game played to a limit stops at the same tick on every machine.
  static constexpr int kTickLimit = 3;
  void stop_at_tick(std::int64_t tick) { stop_tick_ = tick; }
  std::optional<std::int64_t> stopped_at() const { return stopped_ ? stop_tick_ : std::nullopt; }

  // Plays a recorded game's presses instead of the host's keys, before the game starts; the
  // clock was made to start as the recording's did. `runs_out_after`: the last tick of a
  // recording cut short, beyond which the game is held where it is until the viewer ends it.
  void start_replay(std::unique_ptr<ReplaySource> recorded,
                    std::optional<std::int64_t> runs_out_after = std::nullopt);
  bool replaying() const { return replay_.has_value(); }
  // A command of the replay's viewer; the end closes as closing the window does.
  void replay_command(ReplayControl::Command command);
  // What the host shows of a replay: "replay", "replay 2x", "replay 1/4x", "paused".
  std::string replay_state() const { return replay_ ? replay_->state() : std::string(); }
  // When the start of `tick` is due at the viewer's pace, for what a replay shows after the
  // program (the closing screen as long as the logged window kept it); nullopt while paused.
  std::optional<std::int64_t> replay_due_us(std::int64_t tick);
  // The tick the real clock stands in now, after the program: how long a screen was kept.
  std::int64_t tick_at_real_now() const;

 protected:
  // The host's monotonic clock, in microseconds.
  virtual std::int64_t real_now_us() const = 0;
  // Shows what changed and takes in the host's events until the real moment `deadline_us`
  // (none: no limit) or, with `until_input`, until an input waits to enter.
  virtual void pause(std::optional<std::int64_t> deadline_us, bool until_input) = 0;
  // Just before the inputs of tick t enter, and after they have.
  virtual void before_tick_entered(std::int64_t /*t*/) {}
  virtual void after_tick_entered() {}
  // Until game moment `game_us` is due, pausing as needed; with `always`, pauses once even
  // when it is due already (to show what the game drew and read events). A host whose pace
  // is someone else's (a replay's viewer) decides otherwise.
  virtual void wait_until_due(std::int64_t game_us, bool always);
  // After a melt step that entered no tick: steps go ahead of their moment by up to a
  // frame's time, then the host sleeps.
  virtual void pace_melt_step(std::int64_t game_us);

  // As pause(deadline_us, false), and woken too when one of `fds` becomes readable. A host
  // that cannot wait on descriptors sleeps to the deadline.
  virtual void pause_or_fds(std::int64_t deadline_us, const std::vector<int>& /*fds*/) {
    pause(deadline_us, false);
  }
  // While a source does not know its presses for the tick due (another machine's keys are
  // on their way): takes in the host's events and sleeps until one of `fds` may have news,
  // a few milliseconds at most (a source repeats what it sent while it waits). `held_us`: how
  // long the tick has been held back so far.
  virtual void wait_for_sources(const std::vector<int>& fds, std::int64_t held_us);
  // The tick held back enters after all.
  virtual void sources_ready() {}

  // While a replay's jump runs the game as fast as it goes: takes in the host's events (a
  // command, the close) without showing anything.
  virtual void read_events_in_jump() {}
  // The game has begun or stopped catching up.
  virtual void catching_up_changed() {}
  // A replay cut short has run out at its last tick: the host says so.
  virtual void replay_ran_out(std::int64_t /*last_tick*/) {}
  // A command came since the replay's pacing last looked: a pause ends at once for it.
  bool replay_command_seen() const { return command_seen_; }
  // The host's close, for the next tick start; once.
  void queue_close();
  bool close_queued() const { return close_queued_; }

  // For the host's events: they enter at the next tick start, in order.
  InputDelivery& delivery() { return delivery_; }
  VideoMemory& video() { return *video_; }

 private:
  // Enters every tick after `before` up to the one the clock is in: shows what the game drew,
  // sleeps until each tick's real moment, then lets the waiting inputs in.
  void enter_ticks(std::int64_t before);
  // Lets the inputs of tick t in, once every source knows its presses in it.
  void enter_tick(std::int64_t t);
  // Tick 0, at the game's first pause, when asked for.
  void enter_first_tick();
  // Holds tick t back until every source knows its presses in it, or a close waits.
  void hold_for_sources(std::int64_t t);
  // The tick due at this real moment, at least the one after the clock's.
  std::int64_t tick_due_now() const;
  // Whether the tick the clock is in runs unpaced, the game catching up; at the moment it
  // stops, the real pace starts again from `game_us`.
  bool runs_unpaced(std::int64_t game_us);

  VideoMemory* video_ = nullptr;
  KeyboardQueue* keyboard_ = nullptr;
  CountedTime clock_;
  TickPacer pacer_;
  InputDelivery delivery_;
  bool clock_read_ = true;
  bool tick_zero_ = false;
  bool closed_ = false;
  bool close_queued_ = false;
  // A replay: its keys, the tick its window was closed at, the viewer's controls.
  std::unique_ptr<ReplaySource> replay_keys_;
  std::optional<std::int64_t> log_close_tick_;
  std::optional<std::int64_t> runs_out_after_;
  bool ran_out_ = false;
  std::optional<ReplayControl> replay_;
  bool command_seen_ = false;
  std::function<std::int64_t(std::int64_t)> known_after_;
  bool catching_up_ = false;
  net::TickPace* pace_ = nullptr;
  std::optional<std::int64_t> stop_tick_;
  bool stopped_ = false;
};

}  // namespace quorvex
