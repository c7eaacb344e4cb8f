#pragma once
// The virtual machine: an ideal fast PC with a counted clock and a scripted keyboard.
//
// The game's counted time (input/counted_time.h), run as fast as it goes: idle moves it on by a
// millisecond, wait_for_key jumps to the next scripted event, a melt takes time only when given a
// rate (as a window's game has one); decoding and drawing take none. A scripted event at tick
// T happens at the start of that tick, in script order, before the first clock reading that
// returns tick T; key sources are asked at every tick after its events. Same script, same
// screens, bit for bit, and the same as the window shows for the same keys.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "input/counted_time.h"
#include "log/script.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace quorvex::virt {

// Exit status of a run that reached its tick limit before the program ended.
constexpr int kOutOfTicks = 3;
// Exit status of a run that ended because a scripted shot could not be written.
constexpr int kShotFailed = 4;

// The longest run the virtual machine makes: about six and a half days of the game's time,
// some twenty seconds of busy waiting for the tool; a longer limit is taken as this one.
constexpr std::int64_t kMaxTicks = kMaxCountedTicks;

struct VirtualOptions {
  std::int32_t start_hundredths = 12 * 360000;  // 12:00:00.00
  std::int64_t max_ticks = 100000;              // the run stops at the start of this tick
  // Melt steps a second, as the window paces them; 0: melts take no time.
  double melt_steps_per_second = 0;
  // A person at the screen: the fatal-error report asks for a key and waits for it, and a
  // message the program ends with stays until a key, as on the real window.
  bool interactive = false;
};

class VirtualHost final : public Host {
 public:
  explicit VirtualHost(VirtualOptions options = {}, std::vector<log::ScriptEvent> script = {});

  void attach(VideoMemory& video, KeyboardQueue& keyboard) override;
  std::int32_t time_of_day_hundredths() override;
  void idle() override;
  void wait_for_press(std::uint64_t seen) override;
  void after_melt_step() override;
  std::optional<int> end_status() const override { return end_status_; }
  bool interactive() const override { return options_.interactive; }
  void report(std::string_view text) override { reports_.append(text) += '\n'; }

  // More events, in script order after those already given.
  void add_event(log::ScriptEvent event);
  void press(std::int64_t tick, std::string key);  // a key at a tick (empty: Shift alone)
  // A computer player or another source of presses, asked at every tick; while one is
  // attached, waits for a key step tick by tick instead of jumping.
  void add_source(KeySource& source) { delivery_.add_source(source); }
  // Every key scripted or queued goes to `taker` instead (a network game's lockstep).
  void divert_keys(LocalKeyTaker& taker) { delivery_.divert_keys(taker); }
  // Told of every key and the close as they enter (a recorder).
  void add_observer(InputObserver& observer) { delivery_.add_observer(observer); }

  std::int64_t tick() const { return clock_.tick(); }
  std::int64_t now_us() const { return clock_.now_us(); }
  // What fatal-error reports were made, one line each.
  const std::string& reports() const { return reports_; }
  // The shot that could not be written and why ("cannot write a.png: Is a directory"), or
  // empty; such a shot ends the run with kShotFailed.
  const std::string& shot_error() const { return shot_error_; }

  const CountedTime& clock() const { return clock_; }

 private:
  // Both return false once the program is over.
  bool run_due_events();
  bool check_limit();
  // Until every source can give its presses for tick t.
  void wait_until_ready(std::int64_t t);

  VirtualOptions options_;
  std::deque<log::ScriptEvent> pending_;  // sorted by tick, script order within a tick
  VideoMemory* video_ = nullptr;
  KeyboardQueue* keyboard_ = nullptr;
  CountedTime clock_;
  InputDelivery delivery_;
  std::int64_t entered_tick_ = -1;  // the last tick whose start the sources have seen
  std::optional<int> end_status_;
  std::string reports_;
  std::string shot_error_;
};

// A virtual host and the machine on it, for tests and tools.
class VirtualMachine {
 public:
  explicit VirtualMachine(VirtualOptions options = {}, std::vector<log::ScriptEvent> script = {})
      : host_(options, std::move(script)), machine_(host_) {}
  Machine& machine() { return machine_; }
  VirtualHost& host() { return host_; }
  Machine* operator->() { return &machine_; }

 private:
  VirtualHost host_;
  Machine machine_;
};

}  // namespace quorvex::virt
