#pragma once
// The start of a network game in the window: the handshake runs with the window open and
// blank, its title and stderr telling where the host listens and what it waits for; Esc, the
// close and the ending signals give up the wait.

#include <optional>
#include <string>
#include <vector>

#include "hosts/paced/console.h"
#include "hosts/sdl/drawing/window.h"
#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_run.h"
#include "hosts/sdl/waiting/event_wait.h"
#include "net/handshake.h"

namespace quorvex::sdl {

// The agreed game, or none with the status to end with in `status`: 0 when the person gave
// up, 1 when the other machine refused, differs or did not answer (said on stderr).
std::optional<net::NetGame> start_online(const SdlOptions& options, std::int32_t start_hundredths,
                                         Window& window, EventWait& events, Console& console,
                                         const RunHooks& hooks, int& status);

// What the window's title says of a wait: the lines the handshake told, the addresses in one.
class WaitTitle {
 public:
  void add(const std::string& line);
  const std::string& text() const { return text_; }

 private:
  std::string text_ = "Quorvex";
  std::string addresses_;           // " - listening on A, B"
  std::vector<std::string> lines_;  // the last lines told after them
};

}  // namespace quorvex::sdl
