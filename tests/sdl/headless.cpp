// The real host's tests run headless, by hand as under CTest: SDL's dummy video driver, which
// loads no GL driver (whose own threads ThreadSanitizer would watch), and no audio, unless the
// environment chose otherwise.

#include <cstdlib>

namespace {

const bool headless = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace

// The video drivers SDL loads at run time keep allocations until the process ends, which
// LeakSanitizer reports without a frame of ours; leaks are checked in the other test binary.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
