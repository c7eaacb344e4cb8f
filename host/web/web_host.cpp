#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "host/dom_keys.h"
#include "host/web/page_time.h"

namespace quorvex::web {

namespace {

EM_JS(void, page_bell, (), { Module.quorvexBell(); });
EM_JS(void, page_report, (const char* text, int size),
      { Module.quorvexReport(UTF8ToString(text, size)); });
EM_JS(void, page_key_heard, (), { Module.quorvexKeyHeard(); });
// The tick the game's clock is in while the page shows what it drew before it: the page's
// picture now is the screen a virtual machine's shot at that tick shows.
EM_JS(void, page_tick, (double tick), { Module.quorvexTick = tick; });
EM_JS(void, page_ended, (int status, const char* script, int size),
      { Module.quorvexEnded(status, UTF8ToString(script, size)); });

}  // namespace

WebHost::WebHost(std::int32_t start_hundredths, double melt_steps_per_second)
    : PacedHost(start_hundredths, melt_steps_per_second, web::real_us()) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key_down);
}

WebHost::~WebHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
}

std::int64_t WebHost::real_now_us() const { return web::real_us(); }

EM_BOOL WebHost::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& host = *static_cast<WebHost*>(self);
  if (host.finished_) return EM_FALSE;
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
    const std::int64_t now = real_now_us();
    screen_.show(video(), now / 1000);
    if (deadline_us && now >= *deadline_us) return;
    // Until the deadline, or the next turn of something blinking on the text screen.
    std::int64_t sleep = deadline_us ? *deadline_us - now : -1;
    if (const std::int64_t blink = screen_.ms_to_next_blink(now / 1000); blink >= 0) {
      sleep = sleep < 0 ? blink * 1000 : std::min(sleep, blink * 1000);
    }
    sleep_us(sleep, until_input);
  }
}

void WebHost::bell() { page_bell(); }

void WebHost::report(std::string_view text) {
  last_report_ = std::string(text);
  page_report(text.data(), static_cast<int>(text.size()));
}

void WebHost::finish(int status, const std::string& game_log) {
  finished_ = true;
  // Blinking characters are caught showing, as a screen shot of the PC's would mostly be.
  screen_.show(video(), 0, false);
  page_ended(status, game_log.c_str(), static_cast<int>(game_log.size()));
}

}  // namespace quorvex::web
