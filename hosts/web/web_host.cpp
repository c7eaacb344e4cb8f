#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "devices/keys/dom_keys.h"
#include "hosts/web/page_time.h"
#include "log/log_source.h"

namespace quorvex::web {

namespace {

EM_JS(void, page_bell, (), { Module.quorvexBell(); });
EM_JS(void, page_report, (const char* text, int size),
      { Module.quorvexReport(UTF8ToString(text, size)); });
EM_JS(void, page_key_heard, (), { Module.quorvexKeyHeard(); });
// The tick the game's clock is in while the page shows what it drew before it: the page's
// picture now is the screen a virtual machine's shot at that tick shows.
EM_JS(void, page_tick, (double tick), { Module.quorvexTick = tick; });
EM_JS(void, page_replay_state, (const char* text),
      { Module.quorvexReplayState(UTF8ToString(text)); });
EM_JS(void, page_online_state, (const char* text),
      { Module.quorvexOnlineState(UTF8ToString(text)); });
EM_JS(void, page_ended, (int status, const char* script, int size),
      { Module.quorvexEnded(status, UTF8ToString(script, size)); });

// A tick held back this long for the other machine says so, as the window's title does.
constexpr std::int64_t kHeldShownUs = 500'000;

}  // namespace

void say_online(const std::string& line) { page_online_state(line.c_str()); }

WebHost::WebHost(std::int32_t start_hundredths, double melt_steps_per_second)
    : PacedHost(start_hundredths, melt_steps_per_second, web::real_us()) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key_down);
}

WebHost::~WebHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
}

std::int64_t WebHost::real_now_us() const { return web::real_us(); }

void WebHost::replay(const log::ScriptParse& log) {
  start_replay(std::make_unique<log::LogKeySource>(log));
  page_replay_state(replay_state().c_str());
}

void WebHost::read_events_in_jump() {
  // A turn every tenth of a second: Esc and the other commands still come, and the jump
  // loses little to the timers.
  constexpr std::int64_t kTurnUs = 100'000;
  const std::int64_t now = real_now_us();
  if (now - last_turn_us_ < kTurnUs) return;
  last_turn_us_ = now;
  sleep_us(0, false);
}

bool WebHost::replay_key(const char* code) {
  using Command = ReplayControl::Command;
  // + is Shift and = on most keyboards; either, with or without Shift.
  static constexpr struct {
    const char* code;
    Command command;
  } kKeys[] = {{"Space", Command::pause},
               {"Equal", Command::faster},
               {"NumpadAdd", Command::faster},
               {"Minus", Command::slower},
               {"NumpadSubtract", Command::slower},
               {"ArrowRight", Command::jump},
               {"Escape", Command::end}};
  for (const auto& key : kKeys) {
    if (std::strcmp(code, key.code) != 0) continue;
    replay_command(key.command);
    page_replay_state(replay_state().c_str());
    return true;
  }
  return false;
}

EM_BOOL WebHost::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& host = *static_cast<WebHost*>(self);
  if (host.finished_) return EM_FALSE;
  if (host.replaying()) {
    // No key reaches the game of a replay; the viewer's own end the pause that waits.
    if (event->repeat || !host.replay_key(event->code)) return EM_FALSE;
    wake();
    return EM_TRUE;
  }
  const KeyPosition position = key_position(event->code);
  const KeyPress press = translate_key(
      position,
      key_modifiers(position, event->key, event->shiftKey, event->ctrlKey, event->altKey));
  if (press.kind == KeyPress::Kind::ignored) return EM_FALSE;
  // Auto-repeat comes as further key-downs, which queue further entries, as on the PC.
  host.delivery().queue(TickInput{TickInput::Kind::key, press.entry});
  page_key_heard();
  wake();
  return browser_keeps(position, event->ctrlKey, event->metaKey) ? EM_FALSE : EM_TRUE;
}

void WebHost::pause(std::optional<std::int64_t> deadline_us, bool until_input) {
  page_tick(static_cast<double>(clock().tick()));
  for (;;) {
    if (until_input && delivery().has_pending()) return;
    if (replay_command_seen()) return;
    const std::int64_t now = real_now_us();
    screen_.show(shown(), now / 1000);
    if (deadline_us && now >= *deadline_us) return;
    // Until the deadline, or the next turn of something blinking on the text screen.
    std::int64_t sleep = deadline_us ? *deadline_us - now : -1;
    if (const std::int64_t blink = screen_.ms_to_next_blink(now / 1000); blink >= 0) {
      sleep = sleep < 0 ? blink * 1000 : std::min(sleep, blink * 1000);
    }
    sleep_us(sleep, until_input);
  }
}

void WebHost::set_online_state(std::string state, std::string held) {
  online_state_ = std::move(state);
  held_state_ = std::move(held);
  if (!held_shown_) page_online_state(online_state_.c_str());
}

void WebHost::show_ahead(Machine& machine, const KeysAhead& keys) {
  ahead_machine_ = &machine;
  ahead_keys_ = &keys;
  add_observer(ahead_);
}

const VideoMemory& WebHost::shown() {
  if (ahead_machine_ == nullptr) return video();
  return ahead_.shown(*ahead_machine_, in_play_.worms, *ahead_keys_);
}

void WebHost::wait_for_sources(const std::vector<int>& fds, std::int64_t held_us) {
  if (held_us >= kHeldShownUs && !held_shown_ && !held_state_.empty()) {
    held_shown_ = true;
    page_online_state(held_state_.c_str());
  }
  PacedHost::wait_for_sources(fds, held_us);
}

void WebHost::sources_ready() {
  if (!held_shown_) return;
  held_shown_ = false;
  page_online_state(online_state_.c_str());
}

void WebHost::bell() { page_bell(); }

void WebHost::report(std::string_view text) {
  last_report_ = std::string(text);
  page_report(text.data(), static_cast<int>(text.size()));
}

void WebHost::finish(int status, const std::string& game_log) {
  finished_ = true;
  if (replaying()) page_replay_state("the replay has ended");
  // Blinking characters are caught showing, as a screen shot of the PC's would mostly be.
  screen_.show(video(), 0, false);
  page_ended(status, game_log.c_str(), static_cast<int>(game_log.size()));
}

}  // namespace quorvex::web
