#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "pictures/melt.h"

namespace quorvex {
namespace {

constexpr int kW = 320;

// The low byte of the generator follows its own sequence, one move per draw, whatever the
// reseeding does: two draws a step, so it counts the steps made (modulo 128).
std::uint32_t low_byte_after_draws(std::uint32_t b, int draws) {
  for (int i = 0; i < draws; ++i) b = (b * 253 + 195) & 0xFF;
  return b;
}

// A picture in which every pixel differs from its neighbours above, below and beside it.
void draw_pattern(Machine& m) {
  m.screen().set_graphics_mode();
  for (int i = 0; i < 65536; ++i) m.screen().write_video_byte(i, (i % kW) * 7 + (i / kW) * 13 + 1);
}

std::vector<std::uint8_t> screen(const Machine& m) {
  return {m.video().graphics(), m.video().graphics() + 65536};
}

class Melt : public ::testing::Test {
 protected:
  void SetUp() override {
    draw_pattern(vm.machine());
    vm->random().set_state(0xABCD00 | kLowByte);
  }
  std::uint32_t low_byte() { return vm->random().state() & 0xFF; }
  static constexpr std::uint32_t kLowByte = 0x3C;
  virt::VirtualMachine vm;
};

TEST_F(Melt, MakesTheWholeNumberOfStepsAtOrBelowItsArgument) {
  const struct {
    float steps, interruptible;
    int moves;
  } cases[] = {{350.0f / 3, 0, 116}, {0.875f, 0, 0}, {1, 0, 1},    {2.5f, 0, 2}, {0, 0, 0},
               {-5, 0, 0},           {10, -1, 10},   {250, 0, 250}};
  for (const auto& c : cases) {
    SetUp();
    melt(vm.machine(), c.steps, c.interruptible);
    EXPECT_EQ(low_byte(), low_byte_after_draws(kLowByte, 2 * c.moves)) << c.steps;
  }
}

TEST_F(Melt, NoStepLeavesScreenGeneratorAndKeysAlone) {
  const auto before = screen(vm.machine());
  vm->keyboard().push("a");
  melt(vm.machine(), 0.875f, 0);
  EXPECT_EQ(screen(vm.machine()), before);
  EXPECT_EQ(vm->random().state(), 0xABCD00u | kLowByte);
  EXPECT_EQ(vm->keyboard().size(), 1u);
}

TEST_F(Melt, ReadsOneKeyPerStepAndGoesOn) {
  for (const char* k : {"a", "b", "c", "d", "e"}) vm->keyboard().push(k);
  melt(vm.machine(), 3, 0);
  EXPECT_EQ(low_byte(), low_byte_after_draws(kLowByte, 6));
  ASSERT_EQ(vm->keyboard().size(), 2u);
  EXPECT_EQ(vm->keyboard().read_key(), "d");
}

TEST_F(Melt, AnInterruptibleMeltStopsAfterTheStepThatReadsAKey) {
  vm->keyboard().push("x");
  vm->keyboard().push("y");
  const auto before = screen(vm.machine());
  melt(vm.machine(), 10, -1);
  EXPECT_EQ(low_byte(), low_byte_after_draws(kLowByte, 2));
  EXPECT_NE(screen(vm.machine()), before);  // that step's block has moved
  ASSERT_EQ(vm->keyboard().size(), 1u);
  EXPECT_EQ(vm->keyboard().read_key(), "y");
}

TEST(MeltPosition, TheBlockGoesWhereTheExactProductOfDrawAndRangeSays) {
  // At 00:05:49.86 with low byte 139 the first draw leaves the state 680,994:
  // 271 x 680,994 / 2^24 is just below 11, so the block is at x 10 (a single-precision
  // product rounds up to 11), and the second draw gives y 127.
  virt::VirtualOptions options;
  options.start_hundredths = 34986;
  virt::VirtualMachine vm(options);
  draw_pattern(vm.machine());
  vm->random().set_state(139);
  auto expected = screen(vm.machine());
  for (int y = 175; y >= 127; --y) {
    for (int x = 10; x <= 58; ++x) expected[(y + 1) * kW + x] = expected[y * kW + x];
  }
  melt(vm.machine(), 1, 0);
  const auto after = screen(vm.machine());
  for (int i = 0; i < 65536; ++i) {
    if (after[i] != expected[i]) {
      ADD_FAILURE() << "first difference at (" << i % kW << ", " << i / kW << ")";
      break;
    }
  }
}

TEST_F(Melt, WritesOnlyColumnsZeroTo318AndRowsOneTo199) {
  const auto before = screen(vm.machine());
  std::array<Rgb666, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[i] = vm->video().palette(i);
  // Many ticks, so that many block positions come up.
  for (int tick = 0; tick < 60; ++tick) {
    melt(vm.machine(), 128, 0);
    for (int i = 0; i < 60; ++i) vm->clock().idle();
  }
  const auto after = screen(vm.machine());
  bool column_318 = false, row_199 = false;
  for (int i = 0; i < 65536; ++i) {
    const int x = i % kW, y = i / kW;
    if (y == 0 || x == 319 || y >= 200) {
      ASSERT_EQ(after[i], before[i]) << "(" << x << ", " << y << ") changed";
    } else if (after[i] != before[i]) {
      column_318 = column_318 || x == 318;
      row_199 = row_199 || y == 199;
    }
  }
  // The blocks do reach the right and bottom edges.
  EXPECT_TRUE(column_318);
  EXPECT_TRUE(row_199);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(vm->video().palette(i), palette[i]) << i;
}

TEST(MeltBlocks, PutBlockWritesExactlyItsRectangleAtEveryAlignmentAndWidth) {
  // put_block stores rows in aligned words and completes partly covered words with the
  // bytes already there: every start column modulo 8 and every width must come out exact.
  virt::VirtualMachine vm;
  draw_pattern(vm.machine());
  std::array<std::uint8_t, 6002> storage{};
  PixelBlock block(storage);
  for (int width = 1; width <= 49; ++width) {
    for (int x = 0; x < 16; ++x) {
      vm->screen().get_block(200, 100, 200 + width - 1, 102, block);  // three rows from elsewhere
      auto expected = screen(vm.machine());
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < width; ++col) {
          expected[(10 + row) * kW + x + col] = expected[(100 + row) * kW + 200 + col];
        }
      }
      vm->screen().put_block(static_cast<float>(x), 10, block);
      ASSERT_EQ(screen(vm.machine()), expected) << "width " << width << " at x " << x;
    }
  }
}

// A host whose clock stands still and that reports every melt step.
class FrozenClockHost final : public Host {
 public:
  void attach(VideoMemory&, KeyboardQueue&) override {}
  std::int32_t time_of_day_hundredths() override { return 4500050; }
  void idle() override {}
  void wait_for_press(std::uint64_t) override {}
  void after_melt_step() override { on_step(); }
  std::function<void()> on_step = [] {};
};

TEST(MeltCycle, UnderAFrozenClockThePositionsRepeatEvery128Steps) {
  FrozenClockHost host;
  Machine machine(host);
  draw_pattern(machine);
  machine.random().set_state(0x00002A);
  std::vector<std::uint32_t> states;  // after both draws of each step: they give x and y
  host.on_step = [&] { states.push_back(machine.random().state()); };
  melt(machine, 384, 0);
  ASSERT_EQ(states.size(), 384u);
  for (std::size_t k = 0; k + 128 < states.size(); ++k) {
    ASSERT_EQ(states[k + 128], states[k]) << "step " << k;
  }
  // ... and not sooner: all 128 in one cycle differ.
  const std::set<std::uint32_t> distinct(states.begin(), states.begin() + 128);
  EXPECT_EQ(distinct.size(), 128u);
}

}  // namespace
}  // namespace quorvex
