#include "cli/strict_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "engine/conversions.h"

namespace quorvel::cli {
namespace {

using namespace std::string_view_literals;

// Taken from the rows, so that the agreement below also holds each row to
// the preparation that its conversion really makes.
constexpr Preparation kByteSet = kConvertToByteSet.preparation;
constexpr Preparation kRestore = kRestoreData.preparation;
constexpr Preparation kAscii = kConvertToAscii.preparation;
constexpr std::size_t kClean = static_cast<std::size_t>(-1);

struct StrictCase {
  Preparation preparation;
  std::string_view input;
  std::size_t offset;     // kClean when nothing is lost
  std::string_view what;  // part of the message
};

void PrintTo(const StrictCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.input)) << " offset " << static_cast<long long>(c.offset);
}

class StrictCheckTest : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictCheckTest, NamesTheFirstLossyPlace) {
  const StrictCase& c = GetParam();
  const auto place = FindFirstLenientPlace(c.input, c.preparation);
  if (c.offset == kClean) {
    EXPECT_FALSE(place.has_value()) << "offset " << place->offset << ": " << place->what;
    return;
  }
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->offset, c.offset) << place->what;
  EXPECT_NE(place->what.find(c.what), std::string::npos) << place->what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HexDumps, StrictCheckTest, testing::Values(
    StrictCase{kRestore, "", kClean, ""},
    StrictCase{kRestore, "558BEC", kClean, ""},
    StrictCase{kByteSet, "55 8b EC", kClean, ""},
    StrictCase{kRestore, "55,8B,EC", kClean, ""},
    StrictCase{kRestore, "55}8B{EC", kClean, ""},
    StrictCase{kRestore, "558B\r\nEC\r\n", kClean, ""},
    StrictCase{kRestore, "\t55\v8B\fEC", kClean, ""},
    StrictCase{kRestore, "\xA1\xA1" " 55\xA1\xA1" "8B \xA1\xA1", kClean, ""},
    // A separator is no separator inside a pair, but then nothing is lost.
    StrictCase{kRestore, "5 5", kClean, ""},
    StrictCase{kRestore, "5G8B", 1, "\"G\" is not a hex digit"},
    StrictCase{kRestore, "0x41", 1, "\"x\""},
    StrictCase{kRestore, "ZZ", 0, "\"Z\""},
    StrictCase{kRestore, "x{85}", 0, "\"x\""},
    StrictCase{kRestore, "55\x00" "8B"sv, 2, "byte 0x00"},
    StrictCase{kRestore, "55\xB0" "A", 2, "character 0xB0 0x41"},
    // The "," is the second byte of a character, so it separates nothing.
    StrictCase{kRestore, "55\xB0,8B", 2, "character 0xB0 0x2C"},
    StrictCase{kRestore, "558", 2, "lone hex digit \"8\""},
    StrictCase{kRestore, "55 8", 3, "lone hex digit"},
    StrictCase{kRestore, "558B\xC1", 4, "incomplete character"},
    StrictCase{kByteSet, "55 8B \xC1", 6, "incomplete character"},
    StrictCase{kRestore, "558\xC1", 2, "lone hex digit"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Literals, StrictCheckTest, testing::Values(
    StrictCase{kRestore, "{}", kClean, ""},
    StrictCase{kRestore, "{85,139,236}", kClean, ""},
    StrictCase{kRestore, "{ 85 , 139 }", kClean, ""},
    StrictCase{kRestore, "{85}\r\n", kClean, ""},
    StrictCase{kRestore, "{1,2,}", kClean, ""},
    StrictCase{kRestore, "{+5,.5e1,5.,2.0,1d2,-0}", kClean, ""},
    StrictCase{kRestore, "{\xA3\xB8\xA3\xB5}", kClean, ""},
    StrictCase{kAscii, "  {72, 105}  ", kClean, ""},
    // Braces go wherever they stand, so this is the single item 12.
    StrictCase{kRestore, "{1}{2}", kClean, ""},
    // to-byteset removes every space first, so this is 85.
    StrictCase{kByteSet, "{8 5}", kClean, ""},
    StrictCase{kRestore, "{8 5}", 3, "\"5\" after the number"},
    StrictCase{kRestore, "{,}", 1, "empty item"},
    StrictCase{kRestore, "{1,,2}", 3, "empty item"},
    StrictCase{kRestore, "{1,2,,}", 5, "empty item"},
    StrictCase{kRestore, "{ }", 1, "empty item"},
    StrictCase{kRestore, "{256,-1,3.7}", 1, "\"256\" is out of range 0..255"},
    StrictCase{kRestore, "{1,-1}", 3, "\"-1\" is out of range"},
    StrictCase{kRestore, "{4294967297}", 1, "out of range"},
    StrictCase{kRestore, "{1e999}", 1, "out of range"},
    StrictCase{kRestore, "{3.7}", 1, "\"3.7\" is not a whole number"},
    StrictCase{kRestore, "{0x10}", 2, "\"x10\" after the number"},
    StrictCase{kRestore, "{12abc}", 3, "\"abc\" after the number"},
    StrictCase{kRestore, "{256abc}", 1, "out of range"},
    StrictCase{kRestore, "{abc}", 1, "no number in \"abc\""},
    StrictCase{kRestore, "{-}", 1, "no number"},
    StrictCase{kRestore, "{- 5}", 1, "no number"},
    StrictCase{kRestore, "{.}", 1, "no number"},
    StrictCase{kRestore, "{1e}", 2, "\"e\" after the number"},
    StrictCase{kRestore, "{1e+}", 2, "\"e+\" after the number"},
    // The full-width comma folds to "," inside the number, where it splits nothing.
    StrictCase{kRestore, "{1\xA3\xAC" "2}", 2, "after the number"},
    StrictCase{kRestore, "{1,2} {3}", 7, "\"3\" after the number"},
    StrictCase{kRestore, "{1,2\xC1", 4, "incomplete character"},
    // TrimBoth() keeps the blank in front of the incomplete byte, making an
    // item of it; to-byteset has dropped that byte and the spaces before.
    StrictCase{kRestore, "{1, \xC1", 3, "empty item"},
    StrictCase{kByteSet, "{1, \xC1", 4, "incomplete character"}));
// clang-format on

// The check is only worth its word if it reads what the conversion reads:
// wherever it finds nothing lost, its bytes must be the command's. Inputs are
// mostly well formed, with a stray byte now and then, so both sides of the
// check come up.
TEST(StrictCheckAgreement, ReadsWhatTheCommandsRead) {
  std::mt19937 random(7);
  const std::string_view hex_pieces[] = {"5", "8b", "EC", "0", "f", " ", ",", "{", "}", "\r\n", "\t", "\xA1\xA1", "  "};
  const std::string_view literal_pieces[] = {"85", "0",   "255",      "1e2",      " ",    ",", ",", ",",
                                             "+7", "3.0", "\xA3\xB1", "\xA1\xA1", "\r\n", "}", "{"};
  const std::string_view strays[] = {"G", "\xB0", "\xB0\x41", "x", ".", "-", "256", "\xC1", "e"};
  int clean = 0;
  for (int round = 0; round < 20000; ++round) {
    const bool literal = round % 2 != 0;
    std::string input = literal ? "{" : "";
    const int pieces = static_cast<int>(random() % 12);
    for (int p = 0; p < pieces; ++p) {
      if (random() % 25 == 0) {
        input += strays[random() % std::size(strays)];
      } else if (literal) {
        input += literal_pieces[random() % std::size(literal_pieces)];
      } else {
        input += hex_pieces[random() % std::size(hex_pieces)];
      }
    }
    if (random() % 3 == 0) input.insert(0, random() % 2 ? " " : "\xA1\xA1");

    ByteList read;
    if (!FindFirstLenientPlace(input, kByteSet, &read)) {
      ++clean;
      BoxTexts boxes{input, ""};
      ConvertToByteSet(boxes);
      EXPECT_EQ(boxes.lower, WriteByteSetLiteral(read)) << "to-byteset of [" << input << "]";
    }
    if (!FindFirstLenientPlace(input, kRestore, &read)) {
      ++clean;
      BoxTexts boxes{"", input};
      RestoreData(boxes);
      EXPECT_EQ(boxes.upper, WriteHexDump(read)) << "restore of [" << input << "]";
    }
    if (!FindFirstLenientPlace(input, kAscii, &read)) {
      ++clean;
      BoxTexts boxes{input, ""};
      ConvertToAscii(boxes);
      EXPECT_EQ(boxes.lower, BytesToText(read)) << "to-ascii of [" << input << "]";
    }
  }
  EXPECT_GT(clean, 5000) << "the inputs hardly ever pass, so the agreement goes untested";
}

}  // namespace
}  // namespace quorvel::cli
