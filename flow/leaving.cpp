#include "flow/leaving.h"

#include "pictures/melt.h"
#include "pictures/picture_loader.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "platform/waits.h"

namespace quorvex {

void leave_game(Machine& m) {
  melt(m, 500, 0);
  load_picture(m, "ordering.zpk");
  // Five seconds in which no key is read: keys pressed now neither shorten them nor end the
  // wait that follows, which counts only a key pressed after it began.
  wait_seconds(m, 5);
  m.keyboard().wait_for_key();
  // The long melt reads one key per step, so the key that ended the wait and any typed
  // during the melt are used up here and never reach the prompt.
  melt(m, 2500, 0);
  m.screen().clear_screen();
  wait_seconds(m, 0.5f);
  m.screen().set_text_mode();
  m.screen().load_screen_image("Quorvex.bsv");
  m.text().locate(25, 1);
  m.text().set_text_colour(7, 0);
  end_program(0);
}

}  // namespace quorvex
