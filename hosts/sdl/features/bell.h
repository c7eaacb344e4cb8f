#pragma once
// The PC's bell, for character 7 in printed text: a square wave near 800 Hz for a quarter of
// a second, as the PC's speaker gave it. SDL's audio starts only at the first ring, so a game
// that never rings needs no audio device; where none opens the bell is silent and says
// nothing, as a PC without a speaker would be.

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace quorvex::sdl {

// The tone's samples at sample_rate: signed 16-bit mono, a quarter of a second of an 800 Hz
// square wave at a quarter of full scale, whole periods only.
std::vector<std::int16_t> bell_tone(int sample_rate);

class Bell {
 public:
  // quiet: --quiet, the bell never sounds and audio never starts.
  explicit Bell(bool quiet = false) : quiet_(quiet) {}
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  // Sounds the tone from its start (a ring during a ring starts it again) without waiting
  // for it to end.
  void ring();

  // Whether the audio device is open.
  bool sounding() const { return device_ != 0; }

 private:
  bool quiet_;
  bool failed_ = false;  // no audio here: never tried again
  SDL_AudioDeviceID device_ = 0;
  std::vector<std::int16_t> tone_;
};

}  // namespace quorvex::sdl
