/*
 * Sets up the text screen and palette before handing the host the memory to show.
 */
#include "platform/machine.h"

namespace quorvex {

Machine::Machine(Host& host) : host_(host) {
  // Each cell is two bytes, character then attribute.
  for (std::size_t i = 0; i < VideoMemory::text_size; i += 2) {
    video_.set_text_byte(i, ' ');
    video_.set_text_byte(i + 1, 7);
  }
  const auto& palette = default_palette();
  for (std::size_t i = 0; i < palette.size(); ++i) video_.set_palette(i, palette[i]);
  text_.reset(80);
  video_.touch();
  host_.attach(video_, keyboard_);
}

}  // namespace quorvex
