#include "hosts/web/page_time.h"

#include <emscripten.h>

#include <cmath>

namespace quorvex::web {

namespace {

// The page's script (page.js) owns the timers and the visibility: these hand over to it.
EM_ASYNC_JS(void, page_sleep, (double ms, int until_input),
            { await Module.quorvexSleep(ms, until_input != 0); });

EM_JS(void, page_wake, (), { Module.quorvexWake(); });

EM_JS(int, page_start_hundredths, (), { return Module.quorvexStartHundredths(); });

}  // namespace

std::int64_t real_us() { return std::llround(emscripten_get_now() * 1000.0); }

std::int32_t start_hundredths() { return page_start_hundredths(); }

void sleep_us(std::int64_t us, bool until_input) {
  page_sleep(us < 0 ? -1.0 : static_cast<double>(us) / 1000.0, until_input ? 1 : 0);
}

void wake() { page_wake(); }

}  // namespace quorvex::web
