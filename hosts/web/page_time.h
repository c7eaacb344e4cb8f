#pragma once
// The browser's clock, and the one way the game sleeps in a page: the program's stack is put
// aside (ASYNCIFY) and the page's event loop runs until the sleep is over, so key events come
// in and the canvas shows while the game waits.

#include <cstdint>

namespace quorvex::web {

// The browser's monotonic clock (performance.now), in microseconds.
std::int64_t real_us();

// The time of day the game's clock starts at, in hundredths since midnight: the browser's
// local time, or the page address's `time=HH:MM:SS.CC` (a run that must start where another
// did, as a test's).
std::int32_t start_hundredths();

// Sleeps for `us` microseconds, or until a key comes in when until_input is set (us < 0: no
// time limit). While the page is hidden (a background tab) it does not return until the page
// shows again: the game's time holds there, and its pacer goes on from the moment it returns.
void sleep_us(std::int64_t us, bool until_input);

// Ends a sleep that waits for input early (from a key event).
void wake();

}  // namespace quorvex::web
