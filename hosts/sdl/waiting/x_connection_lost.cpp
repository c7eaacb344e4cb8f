#include "hosts/sdl/waiting/x_connection_lost.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "hosts/sdl/waiting/x11_include.h"

namespace quorvex::sdl {

namespace {

std::function<void()>& last_words() {
  static std::function<void()> words;
  return words;
}

#if defined(QUORVEX_HAVE_X11)
int connection_lost(Display*) {
  // Taken out first: a second break while the words are said ends the program at once.
  std::function<void()> words = std::exchange(last_words(), nullptr);
  std::fputs("quorvex: the connection to the X server was lost: the game ends\n", stderr);
  if (words) words();
  std::fflush(nullptr);
  // Not exit(): its handlers (SDL's among them) would talk to the server that is gone.
  ::_exit(1);
}
#endif

}  // namespace

void on_x_connection_lost(std::function<void()> words) {
  last_words() = std::move(words);
#if defined(QUORVEX_HAVE_X11)
  XSetIOErrorHandler(connection_lost);
#endif
}

}  // namespace quorvex::sdl
