#include "hosts/sdl/features/bell.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvex::sdl {
namespace {

TEST(Bell, TheToneIsAQuarterSecondSquareWaveNear800Hertz) {
  for (const int rate : {44100, 48000, 22050}) {
    const std::vector<std::int16_t> tone = bell_tone(rate);
    EXPECT_NEAR(static_cast<double>(tone.size()) / rate, 0.25, 0.01) << rate;
    // The periods counted by their rising edges (the first is the start).
    int periods = 1;
    for (std::size_t i = 1; i < tone.size(); ++i) periods += tone[i - 1] < 0 && tone[i] > 0;
    EXPECT_NEAR(periods / (static_cast<double>(tone.size()) / rate), 800, 20) << rate;
    EXPECT_GT(tone.front(), 0);
    EXPECT_LT(tone.back(), 0);  // the last period ends whole
  }
}

// The tests' audio driver is SDL's dummy one (tests/sdl/headless.cpp), which opens like a
// device and plays nowhere.
TEST(Bell, NoAudioStartsUntilTheBellRingsAndNoneWhenQuiet) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  {
    Bell quiet(true);
    quiet.ring();
    EXPECT_FALSE(quiet.sounding());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    Bell bell;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    bell.ring();
    EXPECT_TRUE(bell.sounding());
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    bell.ring();  // again, at once: no error, no second device
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  SDL_Quit();
}

TEST(Bell, WithoutAnAudioDeviceTheBellIsSilentAndSaysNothing) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = old != nullptr ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    Bell bell;
    testing::internal::CaptureStderr();
    bell.ring();
    bell.ring();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(bell.sounding());
  }
  setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  SDL_Quit();
}

}  // namespace
}  // namespace quorvex::sdl
