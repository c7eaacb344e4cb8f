#include <gtest/gtest.h>

#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "match/worm.h"

namespace quorvex {
namespace {

TEST(HeadingStep, MapsTheEightHeadingsAndLeavesOthersAlone) {
  const struct {
    float heading, dx, dy;
  } table[] = {{1, 0, -1}, {2, 1, -1}, {3, 1, 0},  {4, 1, 1},
               {5, 0, 1},  {6, -1, 1}, {7, -1, 0}, {8, -1, -1}};
  for (const auto& row : table) {
    float dx = 7, dy = 7;
    heading_step(row.heading, dx, dy);
    EXPECT_EQ(dx, row.dx) << row.heading;
    EXPECT_EQ(dy, row.dy) << row.heading;
  }
  for (float other : {0.0f, 9.0f, 2.5f, -1.0f, 3.0001f}) {
    float dx = 7, dy = 5;
    heading_step(other, dx, dy);
    EXPECT_EQ(dx, 7) << other;
    EXPECT_EQ(dy, 5) << other;
  }
}

TEST(Turned, OnlyExactlyZeroAndNineWrap) {
  // A level may start a worm on any heading: outside 1 to 8 it moves by one and stays out.
  const struct {
    Heading heading;
    int direction;
    Heading turned;
  } rows[] = {
      {1, +1, 2}, {8, +1, 1},  {9, +1, 10},  {10, +1, 11},      {0, +1, 1}, {-1, +1, 0},
      {1, -1, 8}, {2, -1, 1},  {0, -1, -1},  {10, -1, 9},       {9, -1, 8}, {8.5f, +1, 9.5f},
      {5, 0, 5},  {10, 0, 10}, {-3, +1, -2}, {0.5f, -1, -0.5f},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(turned(row.heading, row.direction), row.turned)
        << row.heading << " turned " << row.direction;
  }
}

// One frame of a round with worm 1 under test; worm 2 sits far away heading down.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override { vm->screen().set_graphics_mode(); }
  void set(int x, int y, int colour = 7) { vm->screen().write_video_byte(y * 320 + x, colour); }
  int pixel(int x, int y) { return vm->video().pixel(static_cast<std::size_t>(y) * 320 + x); }
  // Places worm 1 at (x, y) on heading h, runs one frame and says whether the round ended.
  bool frame(float x, float y, float h, float x2 = 300, float y2 = 20, float h2 = 5) {
    place_worms(worms, LevelRecord{"", x, y, x2, y2, h, h2, 40, 44, ""});
    return play_frame(vm.machine(), worms, outcome);
  }
  virt::VirtualMachine vm;
  Worms worms;
  RoundOutcome outcome{};
};

TEST_F(Frame, TheFieldIsOneTo319ByOneTo199) {
  const struct {
    float x, y, heading;
    bool crashes;
  } cases[] = {
      {1, 50, 7, true},    {2, 50, 7, false},  {50, 1, 1, true},    {50, 2, 1, false},
      {318, 50, 3, false}, {319, 50, 3, true}, {319, 50, 1, false},  // along column 319
      {50, 198, 5, false}, {50, 199, 5, true}, {50, 199, 3, false},  // along row 199
      {1, 1, 8, true},     {2, 2, 8, false},
  };
  for (const auto& c : cases) {
    vm->screen().clear_screen();
    worms = {};
    EXPECT_EQ(frame(c.x, c.y, c.heading), c.crashes)
        << "from (" << c.x << ", " << c.y << ") heading " << c.heading;
    EXPECT_EQ(worms.worm1.crashed, c.crashes);
  }
}

TEST_F(Frame, DiagonalGapsAreTestedBetweenFor2And6ButAheadFor4And8) {
  // Worm 1 moves from (10, 10); the two pixels set are listed, and whether it crashes.
  const struct {
    float heading;
    int ax, ay, bx, by;
    bool crashes;
  } cases[] = {
      {2, 11, 10, 10, 9, true},    // up-right: between old (10,10) and new (11,9)
      {2, 11, 10, 12, 9, false},   // only one of the pair
      {6, 9, 10, 10, 11, true},    // down-left: between old and new (9,11)
      {4, 10, 11, 11, 10, false},  // down-right: the pair between is not tested...
      {4, 11, 12, 12, 11, true},   // ...the pair ahead of the new head (11,11) is
      {8, 9, 10, 10, 9, false},    // up-left: between, not tested
      {8, 9, 8, 8, 9, true},       // ahead of the new head (9,9)
      {3, 11, 9, 11, 11, false},   // straight headings have no second test
  };
  for (const auto& c : cases) {
    vm->screen().clear_screen();
    set(c.ax, c.ay);
    set(c.bx, c.by);
    worms = {};
    EXPECT_EQ(frame(10, 10, c.heading), c.crashes)
        << "heading " << c.heading << " with (" << c.ax << "," << c.ay << ") and (" << c.bx << ","
        << c.by << ")";
  }
}

TEST_F(Frame, OffScreenReadsCountAsSet) {
  // Heading 4 arriving on row 199 reads (x, 200), which is off the screen.
  set(52, 199);
  EXPECT_TRUE(frame(50, 198, 4));
  vm->screen().clear_screen();
  worms = {};
  EXPECT_FALSE(frame(50, 198, 4));
  vm->screen().clear_screen();
  worms = {};
  EXPECT_TRUE(frame(318, 198, 4));  // (319, 200) and (320, 199) are both off the screen
  // Heading 8 arriving on row 1 reads row 0, which is on the screen and empty here.
  vm->screen().clear_screen();
  worms = {};
  EXPECT_FALSE(frame(3, 2, 8));
}

TEST_F(Frame, AnyNonZeroIndexIsAnObstacleAndColourZeroTrailsAreNot) {
  const std::uint8_t black[] = {0, 0, 0};
  vm->screen().write_palette(200, black);  // looks like the background, still an obstacle
  set(11, 10, 200);
  EXPECT_TRUE(frame(10, 10, 3));
  vm->screen().clear_screen();
  worms = {};
  place_worms(worms, LevelRecord{"", 10, 10, 300, 20, 3, 5, 0, 44, ""});
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(play_frame(vm.machine(), worms, outcome));
  EXPECT_EQ(pixel(12, 10), 0);  // the trail is there, in colour 0
  worms.worm1.heading = 7;      // turn back over it: no crash
  worms.worm1.dx = -1;
  EXPECT_FALSE(play_frame(vm.machine(), worms, outcome));
}

TEST_F(Frame, OutcomeDecidesWhatIsDrawn) {
  // Worm 2 alone crashes: worm 1's segment of that frame is on the screen.
  set(299, 20);
  EXPECT_TRUE(frame(10, 10, 3, 300, 20, 7));
  EXPECT_EQ(outcome, RoundOutcome::player2_crashed);
  EXPECT_EQ(pixel(11, 10), 40);
  EXPECT_EQ(pixel(10, 10), 40);

  // Worm 1 alone: neither worm's move of the frame is drawn.
  vm->screen().clear_screen();
  worms = {};
  set(11, 10);
  EXPECT_TRUE(frame(10, 10, 3, 300, 20, 7));
  EXPECT_EQ(outcome, RoundOutcome::player1_crashed);
  EXPECT_EQ(pixel(299, 20), 0);
  EXPECT_EQ(pixel(300, 20), 0);

  // Both.
  vm->screen().clear_screen();
  worms = {};
  EXPECT_TRUE(frame(1, 10, 7, 319, 20, 3));
  EXPECT_EQ(outcome, RoundOutcome::both_crashed);
  EXPECT_EQ(pixel(1, 10), 0);
}

TEST_F(Frame, HeadsEnteringTheSamePixelBothLiveAndWorm2IsDrawnLast) {
  EXPECT_FALSE(frame(10, 10, 3, 12, 10, 7));
  EXPECT_EQ(pixel(11, 10), 44);
  EXPECT_FALSE(worms.worm1.crashed || worms.worm2.crashed);
  // Next frame each moves on onto the other's previous head, which is drawn: both crash.
  EXPECT_TRUE(play_frame(vm.machine(), worms, outcome));
  EXPECT_EQ(outcome, RoundOutcome::both_crashed);
}

TEST_F(Frame, CrossingDiagonallyInOneFramePassesThrough) {
  EXPECT_FALSE(frame(10, 10, 4, 11, 10, 6));
  EXPECT_FALSE(play_frame(vm.machine(), worms, outcome));
}

TEST_F(Frame, KeysTurnOnePerFrameInOrderAndWrap) {
  vm->keyboard().push("a");                // worm 1: 1 -> 8
  vm->keyboard().push(extended_key('M'));  // worm 2: 8 -> 1
  vm->keyboard().push(extended_key('k'));  // Alt+F4's code upper-cases to the left arrow
  vm->keyboard().push("D");                // worm 1: 8 -> 1
  frame(100, 100, 1, 200, 100, 8);
  EXPECT_EQ(worms.worm1.heading, 8);
  EXPECT_EQ(worms.worm2.heading, 8);
  EXPECT_EQ(worms.worm1.x, 99);  // moved on the new heading in the same frame
  EXPECT_EQ(worms.worm1.y, 99);
  play_frame(vm.machine(), worms, outcome);
  EXPECT_EQ(worms.worm2.heading, 1);
  play_frame(vm.machine(), worms, outcome);
  EXPECT_EQ(worms.worm2.heading, 8);
  play_frame(vm.machine(), worms, outcome);
  EXPECT_EQ(worms.worm1.heading, 1);
  EXPECT_EQ(vm->keyboard().size(), 0u);
}

TEST_F(Frame, HeadingsOutsideOneToEightKeepTheOldStep) {
  // The first round after start-up: step (0, 0), the worm stands on its start pixel.
  EXPECT_FALSE(frame(50, 50, 0));
  EXPECT_EQ(pixel(50, 50), 40);
  EXPECT_TRUE(play_frame(vm.machine(), worms, outcome));  // onto its own pixel
  EXPECT_EQ(outcome, RoundOutcome::player1_crashed);

  // A later round keeps the step the previous one left; a turn from 0 gives -1, no wrap.
  vm->screen().clear_screen();
  worms.worm1 = {};
  worms.worm1.dx = 1;
  vm->keyboard().push("A");
  EXPECT_FALSE(frame(50, 50, 0));
  EXPECT_EQ(worms.worm1.heading, -1);
  EXPECT_EQ(worms.worm1.x, 51);
  EXPECT_EQ(worms.worm1.dx, 1);
}

TEST_F(Frame, AWormThatCrashesInTheFirstFrameLeavesNoPixel) {
  EXPECT_TRUE(frame(1, 100, 7));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
}

TEST(Round, ScriptedRoundOnTheVirtualHostEndsAtTheExpectedTick) {
  // Head-on along row 100: both heads share pixel 160 in frame 120 (worm 2 drawn over
  // worm 1), and in frame 121 each lands on the other's trail. Frame k runs at tick k - 1.
  virt::VirtualMachine vm;
  vm->screen().set_graphics_mode();
  Worms worms;
  const LevelRecord level{"", 40, 100, 280, 100, 3, 7, 40, 44, ""};
  EXPECT_EQ(play_round(vm.machine(), worms, level), RoundOutcome::both_crashed);
  EXPECT_EQ(vm.host().tick(), 120);
  EXPECT_EQ(vm->screen().read_pixel(160, 100), 44);
  EXPECT_EQ(vm->screen().read_pixel(159, 100), 40);
  EXPECT_EQ(vm->screen().read_pixel(161, 100), 44);
}

TEST(Round, AKeyScriptedAtATickTurnsInThatTicksFrame) {
  virt::VirtualMachine vm;
  vm.host().press(5, "d");  // frame 6: worm 1 from (45, 100) to (46, 101)
  vm->screen().set_graphics_mode();
  Worms worms;
  const LevelRecord level{"", 40, 100, 280, 100, 3, 7, 40, 44, ""};
  EXPECT_EQ(play_round(vm.machine(), worms, level), RoundOutcome::player1_crashed);
  EXPECT_EQ(vm->screen().read_pixel(45, 100), 40);
  EXPECT_EQ(vm->screen().read_pixel(46, 100), 0);
  EXPECT_EQ(vm->screen().read_pixel(46, 101), 40);
  // Down-right from (45, 100) reaches row 199 in frame 104, at (144, 199), where (144, 200)
  // off the screen and (145, 199) count as set only if both are: (145, 199) is empty, so it
  // goes on to y = 200 in frame 105 and crashes on the border.
  EXPECT_EQ(vm.host().tick(), 104);
}

}  // namespace
}  // namespace quorvex
