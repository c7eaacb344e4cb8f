#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "host/dom_keys.h"
#include "host/web/page_time.h"
#include "platform/keyboard.h"

namespace quorvex::web {

namespace {

EM_JS(void, page_bell, (), { Module.quorvexBell(); });
EM_JS(void, page_report, (const char* text, int size),
      { Module.quorvexReport(UTF8ToString(text, size)); });
EM_JS(void, page_key_heard, (), { Module.quorvexKeyHeard(); });
EM_JS(void, page_ended, (int status), { Module.quorvexEnded(status); });

// A melt shows at the pace of the browser's frames: its steps run until they are this far
// ahead of real time, then the page draws and sleeps.
constexpr std::int64_t kMeltFrameUs = 16'000;

}  // namespace

WebHost::WebHost(std::int32_t start_hundredths, double melt_steps_per_second)
    : clock_(start_hundredths, melt_steps_per_second), pacer_(real_us(), 0) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key_down);
}

WebHost::~WebHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
}

void WebHost::attach(VideoMemory& video, KeyboardQueue& keyboard) {
  video_ = &video;
  keyboard_ = &keyboard;
  delivery_.attach(keyboard);
}

EM_BOOL WebHost::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& host = *static_cast<WebHost*>(self);
  if (host.finished_) return EM_FALSE;
  const KeyPosition position = key_position(event->code);
  const KeyPress press = translate_key(
      position,
      key_modifiers(position, event->key, event->shiftKey, event->ctrlKey, event->altKey));
  if (press.kind == KeyPress::Kind::ignored) return EM_FALSE;
  // Auto-repeat comes as further key-downs, which queue further entries, as on the PC.
  host.delivery_.queue(TickInput{TickInput::Kind::key, press.entry});
  page_key_heard();
  wake();
  return browser_keeps(position, event->ctrlKey, event->metaKey) ? EM_FALSE : EM_TRUE;
}

void WebHost::draw() { screen_.show(*video_, real_us() / 1000); }

void WebHost::enter_due_tick() {
  const std::int64_t tick = clock_.tick();
  if (tick <= entered_tick_) return;
  draw();
  const std::int64_t wait = pacer_.wait_us(CountedTime::tick_start_us(tick), real_us());
  if (wait > 0) sleep_us(wait, false);
  entered_tick_ = tick;
  delivery_.enter_tick(tick, *video_);
}

void WebHost::idle() {
  // Some 55 passes a tick run at once; the host sleeps only where a pass enters a new tick.
  clock_.idle();
  enter_due_tick();
}

void WebHost::after_melt_step() {
  if (clock_.melt_steps_per_second() <= 0) return;
  clock_.melt_step();
  if (clock_.tick() > entered_tick_) return enter_due_tick();
  const std::int64_t wait = pacer_.wait_us(clock_.now_us(), real_us());
  if (wait >= kMeltFrameUs) {
    draw();
    sleep_us(wait, false);
  }
}

void WebHost::wait_for_press(std::uint64_t seen) {
  while (keyboard_->press_count() == seen) {
    draw();
    if (!delivery_.has_pending()) {
      sleep_us(screen_.ms_to_next_blink(real_us() / 1000) * 1000, true);
      continue;
    }
    // The key enters at the first tick that starts after it came: the game's time has gone
    // on at the pace of real time while it waited.
    const std::int64_t now = real_us();
    const std::int64_t game_now = clock_.now_us() + (now - pacer_.due_us(clock_.now_us()));
    clock_.jump_to_tick(std::max(CountedTime::tick_at(game_now), clock_.tick()) + 1);
    enter_due_tick();
  }
}

void WebHost::bell() { page_bell(); }

void WebHost::report(std::string_view text) {
  page_report(text.data(), static_cast<int>(text.size()));
}

void WebHost::finish(int status) {
  finished_ = true;
  screen_.show(*video_, real_us() / 1000, false);
  page_ended(status);
}

}  // namespace quorvex::web
