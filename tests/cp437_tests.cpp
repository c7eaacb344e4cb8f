/*
 * Samples the code page 437 table, in which control codes such as 13 give glyphs and both 0 and
 * 255 give a space.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace quorvex {
namespace {

TEST(Cp437, CodesBecomeTheirUnicodeCharacters) {
  const struct {
    // As an int, the code prints as a number when a case fails.
    int code;
    const char* utf8;
  } cases[] = {{0, " "},        {1, "\u263A"},   {7, "\u2022"},   {13, "\u266A"},
               {27, "\u2190"},  {31, "\u25BC"},  {'A', "A"},      {127, "\u2302"},
               {128, "\u00C7"}, {176, "\u2591"}, {219, "\u2588"}, {220, "\u2584"},
               {223, "\u2580"}, {224, "\u03B1"}, {254, "\u25A0"}, {255, " "}};
  for (const auto& c : cases)
    EXPECT_EQ(cp437_to_utf8(static_cast<std::uint8_t>(c.code)), c.utf8) << c.code;
}

}  // namespace
}  // namespace quorvex
