#pragma once
// The machine in a web page: the game's counted time paced by the browser's clock, keys from
// the page's key events, the screen on a canvas. Everything runs on the page's one thread: the
// game pauses only in the calls below, and there the host sleeps (ASYNCIFY), which lets the
// browser deliver key events and show the canvas.

#include <emscripten/html5.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/counted_time.h"
#include "host/web/page_screen.h"
#include "platform/host.h"

namespace quorvex::web {

class WebHost final : public Host {
 public:
  // The game's clock starts at the given time of day; melts take 1/R s a step (0: none).
  WebHost(std::int32_t start_hundredths, double melt_steps_per_second);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void attach(VideoMemory& video, KeyboardQueue& keyboard) override;
  std::int32_t time_of_day_hundredths() override { return clock_.time_of_day_hundredths(); }
  void idle() override;
  void wait_for_press(std::uint64_t seen) override;
  void after_melt_step() override;
  void bell() override;
  bool interactive() const override { return true; }
  void report(std::string_view text) override;

  // The program has ended with this status: the last screen is drawn, without a cursor, and
  // stays; key events go back to the browser.
  void finish(int status);

  std::int64_t tick() const { return clock_.tick(); }

 private:
  static EM_BOOL on_key_down(int type, const EmscriptenKeyboardEvent* event, void* self);
  // The clock has moved on: when it is in a tick not entered yet, waits for that tick's
  // moment of real time, then lets in what came from outside.
  void enter_due_tick();
  void draw();

  CountedTime clock_;
  TickPacer pacer_;
  InputDelivery delivery_;
  PageScreen screen_;
  VideoMemory* video_ = nullptr;
  KeyboardQueue* keyboard_ = nullptr;
  std::int64_t entered_tick_ = 0;
  bool finished_ = false;
};

}  // namespace quorvex::web
