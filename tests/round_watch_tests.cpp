#include "devices/video/round_watch.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(RoundWatch, ARoundIsAFewPixelsChangingAtEveryTickOfTheGraphicsScreen) {
  VideoMemory video;
  video.set_mode(DisplayMode::graphics);
  RoundWatch watch;
  watch.tick(video);
  // A worm's step a tick: after three such ticks a round is on.
  for (int t = 1; t <= RoundWatch::kTicksToStart; ++t) {
    EXPECT_FALSE(watch.in_round()) << t;
    video.set_pixel(1000 + t, 4);
    video.set_pixel(2000 + t, 5);
    video.touch();  // as the game does after every change that shows
    watch.tick(video);
  }
  EXPECT_TRUE(watch.in_round());
  // The crash: nothing moves for a tick.
  watch.tick(video);
  EXPECT_FALSE(watch.in_round());
}

TEST(RoundWatch, MeltsPicturesMenusAndTheTextScreenAreNoRound) {
  VideoMemory video;
  video.set_mode(DisplayMode::graphics);
  RoundWatch watch;
  watch.tick(video);
  // A melt moves a block of 49 x 49 pixels every step.
  for (int t = 1; t <= 5; ++t) {
    for (int i = 0; i < 49 * 49; ++i) video.set_pixel((i / 49) * 320 + i % 49 + t, t);
    video.touch();
    watch.tick(video);
    EXPECT_FALSE(watch.in_round()) << t;
  }
  // A menu: nothing changes.
  for (int t = 0; t < 5; ++t) watch.tick(video);
  EXPECT_FALSE(watch.in_round());
  // The text screen, whatever changes on it.
  video.set_mode(DisplayMode::text);
  for (int t = 0; t < 5; ++t) {
    video.set_text_byte(t, 'x');
    watch.tick(video);
  }
  EXPECT_FALSE(watch.in_round());
}

}  // namespace
}  // namespace quorvex
