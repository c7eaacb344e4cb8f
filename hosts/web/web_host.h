#pragma once
// The machine in a web page: the game's counted time paced by the browser's clock (by the
// rules of hosts/paced/paced_host.h), keys from the page's key events, the screen on a canvas.
// Everything runs on the page's one thread: the game pauses only where it already does, and
// there the host sleeps (ASYNCIFY), which lets the browser deliver key events and show the
// canvas.

#include <emscripten/html5.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/ahead/round_ahead.h"
#include "hosts/paced/paced_host.h"
#include "hosts/web/page_screen.h"
#include "log/script.h"

namespace quorvex::web {

// A line of a network game's state on the page, before a host is there too.
void say_online(const std::string& line);

class WebHost final : public PacedHost {
 public:
  // The game's clock starts at the given time of day; melts take 1/R s a step (0: none).
  WebHost(std::int32_t start_hundredths, double melt_steps_per_second);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Plays the game log instead of the page's keys: Space, +, -, Right and Esc are the
  // viewer's commands, no key reaches the game, and the page's line says the state.
  void replay(const log::ScriptParse& log);

  void bell() override;
  bool interactive() const override { return true; }
  void report(std::string_view text) override;

  // The program has ended with this status: the last screen is drawn, without a cursor, and
  // stays; key events go back to the browser. The page keeps the game's log
  // (`quorvexGameLog`), for the player to save or a test to play again on the virtual machine.
  void finish(int status, const std::string& game_log);
  // The last line reported (a fatal error's), for the log's end.
  const std::string& last_report() const { return last_report_; }

  // A network game's state, for the page's line: "online, delay 2 ticks", and while the
  // other machine holds a tick back, `held` instead ("waiting for the other player").
  void set_online_state(std::string state, std::string held);
  // A network game's player: in a round the page shows the round ahead of the game, on the
  // keys `keys` knows (RoundAhead), as the window does; `machine` is the game's, run with
  // round_in_play() (run_game_watched).
  void show_ahead(Machine& machine, const KeysAhead& keys);
  RoundInPlay& round_in_play() { return in_play_; }

 private:
  std::int64_t real_now_us() const override;
  // Draws what changed and sleeps; key events come in meanwhile.
  void pause(std::optional<std::int64_t> deadline_us, bool until_input) override;
  // Takes in the page's key events while a replay's jump runs: now and then a turn of the
  // browser's event loop, which costs a timer's delay.
  void read_events_in_jump() override;
  void wait_for_sources(const std::vector<int>& fds, std::int64_t held_us) override;
  void sources_ready() override;
  // A key of a replay's viewer, by its position; true when it was one.
  bool replay_key(const char* code);
  static EM_BOOL on_key_down(int type, const EmscriptenKeyboardEvent* event, void* self);

  // What the canvas shows now: the round ahead, or the game's own screen.
  const VideoMemory& shown();

  PageScreen screen_;
  RoundInPlay in_play_;
  RoundAhead ahead_;
  Machine* ahead_machine_ = nullptr;
  const KeysAhead* ahead_keys_ = nullptr;
  std::string last_report_;
  bool finished_ = false;
  std::int64_t last_turn_us_ = 0;
  std::string online_state_, held_state_;
  bool held_shown_ = false;
};

}  // namespace quorvex::web
