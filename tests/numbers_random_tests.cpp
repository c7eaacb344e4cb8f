/*
 * Checks the numeric rules the game's results depend on: conversion to 16-bit integers, rounding
 * down, colour numbers and a 24-bit random generator. The generator's tests compare its state as
 * well as the returned value, because the state fixes every later draw.
 */
#include <gtest/gtest.h>

#include "platform/fatal_error.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "test_support.h"

namespace quorvex {
namespace {

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range applies after rounding:
// -32768.5 is a tie that lands on -32768 and is still accepted.
TEST(Numbers, ToInt16RoundsHalfToEven) {
  const struct {
    float in;
    int out;
  } cases[] = {{2.5f, 2},  {3.5f, 4},   {-2.5f, -2},       {-0.5f, 0},
               {0.5f, 0},  {1.5f, 2},   {32767.4f, 32767}, {-32768.5f, -32768},
               {0.49f, 0}, {-1.5f, -2}, {100.0f, 100}};
  for (const auto& c : cases) EXPECT_EQ(to_int16(c.in), c.out) << c.in;
}

TEST(Numbers, ToInt16OutOfRangeIsOverflow) {
  // 32767.5 rounds to 32768 and -32768.6 to -32769, each one step outside the range.
  for (float v : {32767.5f, -32768.6f, 1e10f, -1e10f}) {
    try {
      to_int16(v);
      ADD_FAILURE() << v << " converted";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.message, "Overflow");
    }
  }
}

TEST(Numbers, IntFloorRoundsTowardMinusInfinity) {
  EXPECT_EQ(int_floor(2.9f), 2.0f);
  EXPECT_EQ(int_floor(-0.5f), -1.0f);
  EXPECT_EQ(int_floor(-3.0f), -3.0f);
}

// Rounding comes before the modulo: 257.5 becomes 258, then 2. Only a rounded value of -1 stays
// negative, so -1.4 gives -1 while -2 wraps to 254.
TEST(Numbers, DrawingColourIsTheRoundedValueModulo256OrMinusOneForTheTextColour) {
  const struct {
    float colour;
    int index;
  } cases[] = {{0, 0},   {40, 40},    {255, 255}, {256, 0},  {256.5f, 0}, {257.5f, 2},
               {-1, -1}, {-1.4f, -1}, {-2, 254},  {-256, 0}, {32767, 255}};
  for (const auto& c : cases) EXPECT_EQ(drawing_colour(c.colour), c.index) << c.colour;
  EXPECT_EQ(quorvex::testing::runtime_error_of([] { drawing_colour(32768); }), "Overflow");
}

TEST(Random, WorkedValuesFromTheStartState) {
  RandomGenerator r;
  EXPECT_FLOAT_EQ(r.next_random(), 0.7055475f);
  EXPECT_EQ(r.state(), 11837123u);
  EXPECT_FLOAT_EQ(r.next_random(), 0.5334240f);
  EXPECT_EQ(r.state(), 8949370u);
  EXPECT_FLOAT_EQ(r.next_random(), 0.5795186f);
  EXPECT_EQ(r.state(), 9722709u);
}

TEST(Random, SeedReplacesBits8To23Only) {
  RandomGenerator r;
  r.seed_random(45000.5);
  // 12186880 is 0xB9F500. The upper 32 bits of 45000.5 as a double are 0x40E5F910, and 0x40E5 xor
  // 0xF910 is 0xB9F5.
  EXPECT_EQ(r.state(), 12186880u);
  EXPECT_FLOAT_EQ(r.next_random(), 0.6630823f);
  EXPECT_EQ(r.state(), 11124675u);

  r.set_state(0xABCDEF);
  r.seed_random(0.0);
  // Bits 8 to 23 become zero while the low byte 0xEF survives, so reseeding does not erase the
  // earlier state completely.
  EXPECT_EQ(r.state(), 0xEFu);
}

TEST(Random, ResultIsExactlyTheStateOver2To24) {
  RandomGenerator r;
  for (int i = 0; i < 1000; ++i) {
    const float v = r.next_random();
    // A float's 24-bit significand holds any 24-bit state over 2^24 without rounding, so exact
    // equality is right here.
    EXPECT_EQ(static_cast<double>(v), r.state() / 16777216.0);
    ASSERT_LT(v, 1.0f);
  }
  // The state that steps to 0 gives exactly 0: s * 0xFD43FD + 0xC39EC3 = 0 mod 2^24.
  for (std::uint32_t s = 0; s < (1u << 24); ++s) {
    // The product may wrap at 32 bits without harm, since only the low 24 bits are kept. The
    // multiplier is odd, so exactly one state matches.
    if (((s * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu) == 0) {
      r.set_state(s);
      EXPECT_EQ(r.next_random(), 0.0f);
      break;
    }
  }
}

}  // namespace
}  // namespace quorvex
