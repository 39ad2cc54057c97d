#include "engine/text.h"

#include "engine/fatal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/engine/comma_locale.h"

namespace quorvel {
namespace {

// Texts are written as C literals; "\xD6\xD0" is the GBK character 中.

TEST(CharCodeAt, ReadsOneSignedByteAndGivesZeroOutside) {
  struct Case {
    std::string_view t;
    std::int64_t p;
    int want;
  } cases[] = {
      // clang-format off
      {"A", 1, 65},   {"A", 0, 0},   {"A", 2, 0},          {"", 1, 0},
      {"\xFF", 1, -1}, {"\x80", 1, -128},
      {"\xD6\xD0", 1, -42},  // each half of a two-byte character alone
      {"\xD6\xD0", 2, -48},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(CharCodeAt(c.t, c.p), c.want) << c.t << " at " << c.p;
  EXPECT_EQ(CharCodeAt(""), 0);
  EXPECT_EQ(CharCodeAt("A"), 65);
}

TEST(CharFromCode, KeepsTheLowByteAndDropsZero) {
  EXPECT_EQ(CharFromCode(65), "A");
  EXPECT_EQ(CharFromCode(0), "");
  EXPECT_EQ(CharFromCode(256), "");
  EXPECT_EQ(CharFromCode(0xD6), "\xD6");
  EXPECT_EQ(CharFromCode(-1), "\xFF");
}

TEST(TextMidAndLeft, PositionsOutsideGiveTheEmptyText) {
  EXPECT_EQ(TextMid("558BEC", 5, 2), "EC");
  EXPECT_EQ(TextMid("558", 3, 2), "8");
  EXPECT_EQ(TextMid("abc", 2, 99), "bc");
  EXPECT_EQ(TextMid("abc", 0, 1), "");
  EXPECT_EQ(TextMid("abc", 4, 1), "");
  EXPECT_EQ(TextMid("abc", 1, 0), "");
  EXPECT_EQ(TextMid("\xD6\xD0", 2, 1), "\xD0");  // cuts a character in half
  EXPECT_EQ(TextLeft("", -1), "");
  EXPECT_EQ(TextLeft("85,", 2), "85");
  EXPECT_EQ(TextLeft("85,", 9), "85,");
  EXPECT_EQ(TextLeft("85,", 0), "");
}

TEST(FindText, MatchesOnlyWhereACharacterBegins) {
  struct Case {
    std::string_view t, u;
    std::int64_t want;
  } cases[] = {
      // clang-format off
      {"{85}", "{", 1},
      {" {85}", "{", 2},
      {"85", "{", -1},
      {"", "{", -1},
      {"a{b{", "{", 2},
      {"\xB0{{", "{", 3},  // the first { is the trail of B0 7B
      {"\xB0{", "{", -1},
      {"ab\xC1", "\xC1", 3},  // a lone lead byte at the end still matches itself
      {"x\xC1{", "{", -1},
      {"abc", "bc", 2},
      {"ab", "abc", -1},
      {"abc", "", 1},
      {"", "", -1},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(FindText(c.t, c.u), c.want) << c.t << " / " << c.u;
}

TEST(ReplaceAll, RemovesAtCharacterStartsAndDropsAnIncompleteEnd) {
  struct Case {
    std::string_view t, u, r, want;
  } cases[] = {
      // clang-format off
      {"55 8B EC", " ", "", "558BEC"},
      {"{1,2}", "{", "", "1,2}"},
      {"\xB0 A ", " ", "", "\xB0 A"},  // B0 20 is one character
      {"41\xC1", " ", "", "41"},
      {"ab\xC1", "xy", "", "ab\xC1"},  // fewer bytes than xy remain: kept as they are
      {"aaa", "aa", "", "a"},          // occurrences do not overlap
      {"a,b", ",", "--", "a--b"},
      {"", " ", "", ""},
      {"a b", "", "", "a b"},
      {"\xD6\xD0 \xD6\xD0", "\xD0 ", "", "\xD6\xD0 \xD6\xD0"},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.t, c.u, c.r), c.want) << c.t;
}

TEST(TrimBoth, RemovesSpacesAndIdeographicSpacesOnly) {
  struct Case {
    std::string_view t, want;
  } cases[] = {
      // clang-format off
      {"  55 8B  ", "55 8B"},
      {"\xA1\xA1" "55\xA1\xA1 ", "55"},
      {"\t55\r\n", "\t55\r\n"},
      {"   ", ""},
      {"", ""},
      {"A \xC1", "A "},  // ends before the incomplete byte, blank before it stays
      {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
      {"\xC1", ""},
      {"\xB0 x", "\xB0 x"},       // B0 20 is a character, not a blank
      {"x\xB0 ", "x\xB0 "},       // nor at the end
      {"ab        \xB0  ", "ab        \xB0 "},
      {"12345678        ", "12345678"},
      {"        12345678", "12345678"},
      {"a b c d e f g h i j ", "a b c d e f g h i j"},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(TrimBoth(c.t), c.want) << c.t;
}

TEST(SplitText, KeepsEmptyItemsButNoEmptyLastOne) {
  using Items = std::vector<Text>;
  struct Case {
    std::string_view t;
    Items want;
  } cases[] = {
      {"85,139,236", {"85", "139", "236"}},
      {"", {}},
      {",", {""}},
      {",,", {"", ""}},
      {"1,,2", {"1", "", "2"}},
      {"1,2,", {"1", "2"}},
      {",1", {"", "1"}},
      {"1,2,,", {"1", "2", ""}},
      {" ", {" "}},
      {"\xB0,1", {"\xB0,1"}},
      {"1,\xC1", {"1", "\xC1"}},  // the incomplete byte stays in the last item
      {" 1 , 2 ", {" 1 ", " 2 "}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.t, ","), c.want) << c.t;
  EXPECT_EQ(SplitText("a,b", ""), Items{"a,b"});
  EXPECT_EQ(SplitText("a::b", "::"), (Items{"a", "b"}));
}

TEST(ParseNumber, ReadsTheDecimalNumberAtTheStart) {
  struct Case {
    std::string_view t;
    double want;
  } cases[] = {
      // clang-format off
      {"85", 85},
      {" 139", 139},
      {"3.7", 3.7},
      {"-3.7", -3.7},
      {"1e2", 100},
      {"1d2", 100},
      {"1E+2", 100},
      {"25e-1", 2.5},
      {"0x10", 0},
      {"abc", 0},
      {"", 0},
      {"12abc", 12},
      {"\xA3\xB8\xA3\xB5", 85},              // full-width digits
      {"\xA3\xAD\xA3\xB1\xA3\xB2", -12},     // full-width minus
      {"\xA1\xA1\xA3\xB7", 7},               // ideographic space
      {"\xA3\xB1\xA3\xAE\xA3\xB5", 1.5},     // full-width point
      {"1\xA3\xC5" "2", 100},                // full-width E
      {"\t9", 9},
      {"\r\n\v\f 9", 9},
      {"+5", 5},
      {"- 5", 0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {".", 0},
      {"-", 0},
      {"1e", 1},
      {"1e+", 1},
      {"5+3", 5},
      {"1.2.3", 1.2},
      {"007", 7},
      {"0.1", 0.1},  // correctly rounded: the nearest double to 0.1
      {"9007199254740993", 9007199254740992.0},
      {"1e-400", 0},
      {"\xB0\xA1" "5", 0},  // another two-byte character ends nothing: it is no number
      {"5\xC1", 5},
      {"inf", 0},
      {"nan", 0},
      {"1,000", 1},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.t), c.want) << c.t;
  EXPECT_EQ(ParseNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber("1e99999999999999999999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber("0e99999999999999999999"), 0);
  EXPECT_EQ(ParseNumber("0.000000001e-99999999999"), 0);
  EXPECT_EQ(ParseNumber(std::string(400, '9')), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(ParseNumber("-0")));
}

#ifndef __EMSCRIPTEN__  // its C library has no locale with a decimal comma: see comma_locale.h
TEST(ParseNumber, IgnoresTheLocale) {
  // A locale whose decimal point is "," would make strtod read 3.7 as 3.
  const quorvel::testing_locale::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.set()) << comma.kWhy;
  EXPECT_EQ(ParseNumber("3.7"), 3.7);
  EXPECT_EQ(ParseNumber("3,7"), 3);
}
#endif

TEST(CutTowardZero, TruncatesAndGivesZeroOutsideTheRange) {
  struct Case {
    double x;
    std::int64_t want;
  } cases[] = {
      {3.7, 3},
      {-3.7, -3},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {4294967297.0, 4294967297},
      {9223372036854775808.0, 0},
      {-9223372036854775808.0, 0},
      {9223372036854774784.0, 9223372036854774784},
  };
  for (const Case& c : cases) EXPECT_EQ(CutTowardZero(c.x), c.want) << c.x;
}

TEST(UpperCase, RaisesOnlyLettersThatBeginACharacter) {
  EXPECT_EQ(UpperCase("55ab8cEf"), "55AB8CEF");
  EXPECT_EQ(UpperCase("\xB0"
                      "ab"),
            "\xB0"
            "aB");
  EXPECT_EQ(UpperCase("a\xC1"), "A\xC1");
  EXPECT_EQ(UpperCase(""), "");
  EXPECT_EQ(UpperCase("z{|"), "Z{|");
}

TEST(NumberTexts, DecimalAndHexFormatting) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(7), "7");
  EXPECT_EQ(DecimalText(255), "255");
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(10), "A");
  EXPECT_EQ(HexText(255), "FF");
  EXPECT_EQ(HexText(-1), "FFFFFFFF");
}

TEST(ByteLists, LowByteConcatAndPositions) {
  EXPECT_EQ(LowByte(256), ByteList{0x00});
  EXPECT_EQ(LowByte(-1), ByteList{0xFF});
  EXPECT_EQ(LowByte(-42), ByteList{0xD6});
  EXPECT_EQ(LowByte(300), ByteList{0x2C});
  for (int b = 0; b < 256; ++b) {
    const char text[1] = {static_cast<char>(b)};
    EXPECT_EQ(LowByte(CharCodeAt(std::string_view(text, 1), 1)), ByteList{static_cast<std::uint8_t>(b)});
  }
  EXPECT_EQ(ConcatBytes({}, {}), ByteList{});
  const ByteList a{1, 0}, b{0xFF};
  EXPECT_EQ(ConcatBytes(a, b), (ByteList{1, 0, 0xFF}));
  EXPECT_EQ(ByteListLength(a), 2);
  EXPECT_EQ(ByteAt(b, 1), 255);
  EXPECT_EQ(ConcatText("", ""), "");
  EXPECT_EQ(ConcatText("{", "1,2", "}"), "{1,2}");
  EXPECT_EQ(TextLength("\xD6\xD0"), 2);
}

TEST(FatalErrorsDeathTest, BrokenPreconditionAndExhaustedMemoryEndTheProgram) {
  const ByteList two{1, 2};
  EXPECT_DEATH_IF_SUPPORTED(ByteAt(two, 3), "broken precondition: ByteAt: position 3 outside 1..2");
  EXPECT_DEATH_IF_SUPPORTED(ByteAt(two, 0), "position 0");
  EXPECT_DEATH_IF_SUPPORTED(ByteAt(ByteList{}, 1), "outside 1..0");
#if !defined(__SANITIZE_ADDRESS__) && SIZE_MAX > UINT32_MAX
  // ASan's operator new reports exhausted memory itself and ends the process;
  // it never throws bad_alloc, whatever allocator_may_return_null says. A
  // 32-bit size cannot name this much.
  constexpr std::size_t kHuge = std::size_t{1} << 46;  // 64 TiB, more than any machine here
  EXPECT_DEATH_IF_SUPPORTED(
      {
        ByteList list;
        Reserve(list, kHuge);
      },
      "out of memory: cannot allocate 70368744177664 bytes");
#endif
}

}  // namespace
}  // namespace quorvel
