/*
 * Checks the printf and strtod conversions against std::to_chars and std::from_chars, which serve
 * as the reference in place of stored answers. Floats to text are tried on chosen values, around
 * the powers of two and on random bit patterns. Text to doubles is tried on digits known to form a
 * number and on input that may have to be refused. Only the bit layout of a double is held to
 * constants.
 */
#include "platform/conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace quorvex {
namespace {

// The C library's versions must give what <charconv> gives, byte for byte: the browser build
// has only them.
std::string to_chars_text(float v) {
  // The longest shortest text of a float takes 15 characters (sign, nine digits, point, e-38), so
  // to_chars cannot run out of room.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

float float_of_bits(std::uint32_t bits) {
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(Conversions, ShortestTextByPrintfMatchesToCharsOnChosenValues) {
  // to_chars takes the shorter of plain and exponent notation, plain on a tie: 100 stays 100,
  // while 1000000 becomes 1e+06. Zero keeps its sign.
  const float cases[] = {0.0f,
                         -0.0f,
                         1.0f,
                         40.0f,
                         0.1f,
                         -0.1f,
                         1e10f,
                         1e-10f,
                         123456.0f,
                         1234567.0f,
                         12345678.0f,
                         3.4028235e38f,
                         1.17549435e-38f,
                         1.4e-45f,
                         16777216.0f,
                         8388608.5f,
                         0.5f,
                         100.0f,
                         1000000.0f,
                         1e7f,
                         2.5e-5f,
                         32767.5f,
                         86399.99f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float v : cases) {
    EXPECT_EQ(detail::shortest_text_by_printf(v), to_chars_text(v)) << "value " << v;
  }
}

TEST(Conversions, ShortestTextByPrintfMatchesToCharsAtPowersOfTwoAndTheirNeighbours) {
  // Just above a power of two the floats below lie closer together than those above: where
  // the nearest decimal of a length fails to read back, its neighbour may.
  for (int e = -149; e <= 127; ++e) {
    // Runs from the smallest subnormal, whose lower neighbour is zero, to the largest power of two
    // a float holds.
    const float p = std::ldexp(1.0f, e);
    for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, INFINITY)}) {
      if (!std::isfinite(v)) continue;
      ASSERT_EQ(detail::shortest_text_by_printf(v), to_chars_text(v)) << "2^" << e;
    }
  }
}

TEST(Conversions, ShortestTextByPrintfMatchesToCharsOnRandomBitPatterns) {
  // The fixed seed gives the same patterns on every run, so a failure can be repeated.
  std::mt19937 random(20260101);
  for (int i = 0; i < 50000; ++i) {
    const float v = float_of_bits(static_cast<std::uint32_t>(random()));
    if (std::isnan(v)) continue;
    ASSERT_EQ(detail::shortest_text_by_printf(v), to_chars_text(v))
        << "bits " << std::hex << std::bit_cast<std::uint32_t>(v);
  }
}

TEST(Conversions, ReadDoubleByStrtodMatchesFromChars) {
  struct Case {
    const char* digits;
    bool hexadecimal;
  };
  // 9007199254740993 is 2^53 + 1: the tie goes to the even 9007199254740992, while the hair above
  // it must give 9007199254740994. Hexadecimal 20000000000001 is the same tie, and the last digit
  // of the longer one breaks it upwards.
  const Case cases[] = {{"15e-1", false},
                        {"1", false},
                        {"25e-3", false},
                        {"34028235677973366e22", false},
                        // Halfway between two doubles, and a hair above it.
                        {"9007199254740993", false},
                        {"90071992547409930000000000000000000001e-22", false},
                        {"1e-50", false},
                        {"1e38", false},
                        {"1f", true},
                        {"ffffffffffffffffffffffffffffffff", true},
                        {"20000000000001", true},
                        {"20000000000001000000000000000001", true}};
  for (const Case& c : cases) {
    const std::string_view s = c.digits;
    double expected = 0;
    std::from_chars(s.data(), s.data() + s.size(), expected,
                    c.hexadecimal ? std::chars_format::hex : std::chars_format::general);
    EXPECT_EQ(detail::read_double_by_strtod(s, c.hexadecimal), expected) << c.digits;
    EXPECT_EQ(read_double(s, c.hexadecimal), expected) << c.digits;
  }
}

TEST(Conversions, ParseDoubleByStrtodTakesWhatFromCharsTakes) {
  for (const char* text : {"500", "1.5", "-2e3", "0", ".5", "1e400", "1e-400", " 5", "+5", "0x10",
                           "5 ", "", "-", "e5", "1e", "inf", "nan", "5,5", "1..2"}) {
    const std::string_view s = text;
    double expected = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), expected);
    // Text is taken only if from_chars used all of it without an error: for 0x10 it reads 0 and
    // stops at the x, and 1e400 is out of range.
    const bool ok = ec == std::errc() && end == s.data() + s.size();
    const std::optional<double> got = detail::parse_double_by_strtod(s);
    ASSERT_EQ(got.has_value(), ok) << "'" << text << "'";
    // NaN is unequal to itself, so for it only acceptance is checked.
    if (ok && !std::isnan(expected)) {
      EXPECT_EQ(*got, expected) << text;
    }
    EXPECT_EQ(parse_double(s).has_value(), ok) << "'" << text << "'";
  }
}

TEST(Conversions, DoubleBitsAreTheIeeeFormat) {
  EXPECT_EQ(double_bits(1.0), 0x3FF0000000000000u);
  EXPECT_EQ(double_bits(-0.0), 0x8000000000000000u);
  // 45000.5 is binary 1.0101111110010001 times 2^15: the exponent field is 1023 + 15 = 0x40E, then
  // come the fraction 5F91 and zeros.
  EXPECT_EQ(double_bits(45000.5), 0x40E5F91000000000u);
}

}  // namespace
}  // namespace quorvex
