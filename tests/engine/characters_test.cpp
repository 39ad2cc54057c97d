/*
 * Checks the byte-class predicates, the folding of a lead and trail byte pair to one ASCII
 * character, and the hex and decimal text tables, mostly by walking every byte value against a
 * rule written out in the test.
 */
#include "engine/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

// The four probes sit on each side of the 0x7F/0x80 boundary.
TEST(IsLeadByte, FromEightyOnward) {
  EXPECT_FALSE(IsLeadByte(0x00));
  EXPECT_FALSE(IsLeadByte(0x7F));
  EXPECT_TRUE(IsLeadByte(0x80));
  EXPECT_TRUE(IsLeadByte(0xFF));
}

TEST(FoldWidth, FullWidthFormsAndTheFewOthers) {
  struct Case {
    unsigned char lead, trail, want;
  } cases[] = {
      // clang-format off
      {0xA3, 0xA1, '!'},  {0xA3, 0xB0, '0'}, {0xA3, 0xB9, '9'}, {0xA3, 0xAD, '-'},
      {0xA3, 0xAE, '.'},  {0xA3, 0xC5, 'E'}, {0xA3, 0xE5, 'e'}, {0xA3, 0xFE, '~'},
      {0xA3, 0xA0, kNoFoldedForm},  // just outside the full-width forms
      {0xA3, 0xFF, kNoFoldedForm},
      {0xA1, 0xA1, ' '},  {0xA1, 0xAB, '~'}, {0xA1, 0xEE, '*'}, {0xA1, 0xEF, '*'},
      {0xA1, 0xA2, kNoFoldedForm},  {0xA1, 0xED, kNoFoldedForm}, {0xA1, 0xF0, kNoFoldedForm},
      {0xA2, 0xB1, kNoFoldedForm},  {0xB0, 0xA1, kNoFoldedForm}, {0xA3, 0x35, kNoFoldedForm},
      // clang-format on
  };
  // The A3 A0 and A3 FF cases border the folded A3 range on each side; in the A1 row only
  // scattered trail bytes fold.
  for (const Case& c : cases) {
    EXPECT_EQ(FoldWidth(c.lead, c.trail), c.want) << std::hex << int{c.lead} << " " << int{c.trail};
  }
}

TEST(IsNumberBlank, SpaceAndTheControlsFromTabToCarriageReturn) {
  // All 256 values are tried, so any accepted byte outside the six listed blanks fails.
  for (unsigned c = 0; c < 256; ++c) {
    const bool want = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    EXPECT_EQ(IsNumberBlank(static_cast<unsigned char>(c)), want) << c;
  }
}

TEST(IsIdeographicSpace, OnlyA1A1) {
  EXPECT_TRUE(IsIdeographicSpace(0xA1, 0xA1));
  EXPECT_FALSE(IsIdeographicSpace(0xA1, 0xA2));
  EXPECT_FALSE(IsIdeographicSpace(0xA2, 0xA1));
  EXPECT_FALSE(IsIdeographicSpace(' ', ' '));
}

TEST(NumberTexts, HexDigitsAndDecimalsOfEveryByte) {
  EXPECT_EQ(std::string(kHexDigits), "0123456789ABCDEF");
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(DecimalDigits(byte), std::to_string(b));
    // Each entry stores its digits and then a ',' at index length.
    EXPECT_EQ(kByteDecimals[b].text[kByteDecimals[b].length], ',') << b;
  }
}

}  // namespace
}  // namespace quorvel
