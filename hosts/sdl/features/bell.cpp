#include "hosts/sdl/features/bell.h"

#include <algorithm>

namespace quorvex::sdl {

std::vector<std::int16_t> bell_tone(int sample_rate) {
  constexpr int kHertz = 800;
  constexpr std::int16_t kLevel = 8192;
  // Whole periods of a length that sample_rate gives exactly (55 at 44,100 Hz: 801.8 Hz), so
  // that the tone ends at a zero crossing and clicks no more than the speaker did.
  const int period = std::max(2, (sample_rate + kHertz / 2) / kHertz);
  const int periods = std::max(1, sample_rate / 4 / period);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(period) * periods);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int>(i % period) < period / 2 ? kLevel : -kLevel;
  }
  return samples;
}

Bell::~Bell() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void Bell::ring() {
  if (quiet_ || failed_) return;
  if (device_ == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      failed_ = true;
      return;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      failed_ = true;
      return;
    }
    tone_ = bell_tone(have.freq);
    SDL_PauseAudioDevice(device_, 0);
  }
  SDL_ClearQueuedAudio(device_);
  SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof tone_[0]));
}

}  // namespace quorvex::sdl
