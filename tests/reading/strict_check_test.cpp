#include "reading/strict/strict_check.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ostream>
#include <random>
#include <vector>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "engine/conversions.h"
#include "reading/address_column.h"

namespace quorvel::reading {
namespace {

using namespace std::string_view_literals;

// Taken from the rows, so that the agreement below also holds each row to
// the preparation that its conversion really makes.
constexpr Preparation kByteSet = kConvertToByteSet.preparation();
constexpr Preparation kRestore = kRestoreData.preparation();
constexpr Preparation kAscii = kConvertToAscii.preparation();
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
    EXPECT_FALSE(place.has_value()) << "offset " << place->place.offset << ": " << place->what;
    return;
  }
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->place.offset, c.offset) << place->what;
  EXPECT_NE(place->what.find(c.what), std::string::npos) << place->what;
}

// clang-format off
const StrictCase kHexDumps[] = {
    StrictCase{kRestore, "", kClean, ""},
    StrictCase{kRestore, "558BEC", kClean, ""},
    StrictCase{kByteSet, "55 8b EC", kClean, ""},
    StrictCase{kRestore, "55,8B,EC", kClean, ""},
    StrictCase{kRestore, "55}8B{EC", kClean, ""},
    StrictCase{kRestore, "558B\r\nEC\r\n", kClean, ""},
    StrictCase{kRestore, "\t55\v8B\fEC", kClean, ""},
    StrictCase{kRestore, "\xA1\xA1" " 55\xA1\xA1" "8B \xA1\xA1", kClean, ""},
    // The lenient reading pairs digits across a separator; a token must hold
    // whole pairs, so each "5" is refused.
    StrictCase{kRestore, "5 5", 0, "lone hex digit \"5\""},
    StrictCase{kRestore, "5G8B", 1, "\"G\" is not a hex digit"},
    StrictCase{kRestore, "0x41", 1, "\"x\""},
    StrictCase{kRestore, "ZZ", 0, "\"Z\""},
    StrictCase{kRestore, "x{85}", 0, "\"x\""},
    StrictCase{kRestore, "55\x00" "8B"sv, 2, "byte 0x00"},
    StrictCase{kRestore, "55\xB0" "A", 2, "character 0xB0 0x41"},
    // The "," is the second byte of a character, so it separates nothing.
    StrictCase{kRestore, "55\xB0,8B", 2, "character 0xB0 0x2C"},
    StrictCase{kRestore, "558", 0, "odd number of hex digits in \"558\""},
    StrictCase{kRestore, "55 8", 3, "lone hex digit"},
    StrictCase{kRestore, "558B\xC1", 4, "incomplete character"},
    StrictCase{kByteSet, "55 8B \xC1", 6, "incomplete character"},
    StrictCase{kRestore, "558\xC1", 0, "odd number of hex digits"}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(HexDumps, StrictCheckTest, testing::ValuesIn(kHexDumps));

// clang-format off
const StrictCase kLiterals[] = {
    StrictCase{kRestore, "{}", kClean, ""},
    StrictCase{kRestore, "{85,139,236}", kClean, ""},
    StrictCase{kRestore, "{ 85 , 139 }", kClean, ""},
    StrictCase{kRestore, "{85}\r\n", kClean, ""},
    StrictCase{kRestore, "{1,2,}", kClean, ""},
    StrictCase{kRestore, "{+5,.5e1,5.,2.0,1d2,-0}", kClean, ""},
    StrictCase{kRestore, "{\xA3\xB8\xA3\xB5}", kClean, ""},
    StrictCase{kAscii, "  {72, 105}  ", kClean, ""},
    // The lenient reading drops every brace, making this the single item 12.
    StrictCase{kRestore, "{1}{2}", 2, "\"}\" before the end"},
    // to-byteset removes every space first, making this 85; a blank inside a
    // number is refused by every command alike.
    StrictCase{kByteSet, "{8 5}", 3, "\"5\" after the number"},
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
    StrictCase{kRestore, "{1,2} {3}", 4, "\"}\" before the end"},
    StrictCase{kRestore, "{1,2\xC1", 4, "incomplete character"},
    // TrimBoth() keeps the blank in front of the incomplete byte, making an
    // item of it; to-byteset has dropped that byte and the spaces before.
    StrictCase{kRestore, "{1, \xC1", 3, "empty item"},
    StrictCase{kByteSet, "{1, \xC1", 4, "incomplete character"}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Literals, StrictCheckTest, testing::ValuesIn(kLiterals));

// Cases that the options change, or that name a line and a column.
struct PlaceCase {
  Preparation preparation;
  StrictOptions options;
  std::string_view input;
  std::size_t offset;  // kClean when nothing is lost
  std::size_t line;
  std::size_t column;
  std::string_view what;  // part of the message
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.input)) << " offset " << static_cast<long long>(c.offset);
}

constexpr StrictOptions kPlain{};
constexpr StrictOptions kSkip{true, false};
constexpr StrictOptions kAsciiOptions{false, true};

class StrictPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(StrictPlaceTest, NamesLineColumnAndOffset) {
  const PlaceCase& c = GetParam();
  const auto place = FindFirstLenientPlace(c.input, c.preparation, nullptr, c.options);
  if (c.offset == kClean) {
    EXPECT_FALSE(place.has_value()) << Describe(*place);
    return;
  }
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->place.offset, c.offset) << place->what;
  EXPECT_EQ(place->place.line, c.line) << place->what;
  EXPECT_EQ(place->place.column, c.column) << place->what;
  EXPECT_NE(place->what.find(c.what), std::string::npos) << place->what;
}

// clang-format off
const PlaceCase kPositions[] = {
    // A CR LF pair is one break; the CR is the last character of its line.
    PlaceCase{kRestore, kPlain, "55 8B\r\nEC 1G\r\n", 11, 2, 5, "\"G\""},
    PlaceCase{kRestore, kPlain, "55\r\n8B\rEC G", 10, 2, 7, "\"G\""},
    // A GBK character is one column; an odd token is named at its first byte.
    PlaceCase{kRestore, kPlain, "{85,\xA3\xB1\xA3\xB2,x}", 9, 1, 8, "no number in \"x\""},
    PlaceCase{kRestore, kPlain, "55\n\n\xA1\xA1" "8B 5", 9, 3, 5, "lone hex digit \"5\""},
    PlaceCase{kByteSet, kPlain, "5 8B E", 0, 1, 1, "lone hex digit \"5\""},
    PlaceCase{kByteSet, kPlain, "55 8b ec 0 10", 9, 1, 10, "lone hex digit \"0\""},
    PlaceCase{kRestore, kPlain, "55\r\n8B \xE2\x80\x94 EC", 7, 2, 4,
              "UTF-8 character E2 80 94 is not a hex digit: convert the file to GBK or ASCII first"}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Positions, StrictPlaceTest, testing::ValuesIn(kPositions));

// clang-format off
const PlaceCase kHints[] = {
    PlaceCase{kByteSet, kPlain, "0x55 0x8B", 1, 1, 2, "looks like a C/Python byte array, remove the prefixes"},
    PlaceCase{kByteSet, kPlain, "\\x55\\x8b", 0, 1, 1, "\"\\\" is not a hex digit: looks like a C/Python byte array"},
    PlaceCase{kByteSet, kPlain, "{0x55, 0x8B}", 2, 1, 3, "\"x55\" after the number: looks like a C/Python byte array"},
    // "x" is no prefix where no lone 0 stands before it.
    PlaceCase{kByteSet, kPlain, "10x5", 2, 1, 3, "\"x\" is not a hex digit"},
    PlaceCase{kRestore, kPlain, "\xEF\xBB\xBF" "55 8B", 0, 1, 1,
              "UTF-8 byte-order mark: convert the file to GBK or ASCII first"},
    PlaceCase{kRestore, kPlain, "\xFF\xFE" "5\x00" "5\x00", 0, 1, 1, "UTF-16 byte-order mark: convert the file"},
    PlaceCase{kRestore, kPlain, std::string_view("5\x00" "5\x00", 4), 1, 1, 2,
              "byte 0x00 is not a hex digit: looks like UTF-16 text, convert the file to GBK or ASCII first"},
    // A GBK character that is no whole UTF-8 sequence is named as GBK.
    PlaceCase{kRestore, kPlain, "55 \xD6\xD0", 3, 1, 4, "character 0xD6 0xD0 is not a hex digit"},
    PlaceCase{kRestore, kPlain, "85,139,236", 3, 1, 4,
              "odd number of hex digits in \"139\": looks like a decimal list without braces"},
    PlaceCase{kByteSet, kPlain, "{1 2}", 3, 1, 4, "\"2\" after the number (no blanks inside a number)"},
    PlaceCase{kRestore, kPlain, "{1 2}", 3, 1, 4, "\"2\" after the number (no blanks inside a number)"},
    PlaceCase{kRestore, kPlain, "{1,2}{3,4}", 4, 1, 5, "\"}\" before the end"},
    PlaceCase{kRestore, kPlain, "{1,{2}", 3, 1, 4, "\"{\" after the start"},
    PlaceCase{kRestore, kPlain, "{1,2}\r\n", kClean, 0, 0, ""},
    // After the closing brace a line break would still make an item of its own.
    PlaceCase{kRestore, kPlain, "{1,}\r\n", 4, 1, 5, "empty item"}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Hints, StrictPlaceTest, testing::ValuesIn(kHints));

// clang-format off
const PlaceCase kAddressColumns[] = {
    PlaceCase{kRestore, kPlain, "00401000  55 8B EC\n00401003  83 EC 10\n", 0, 1, 1,
              "\"00401000\" looks like an address column (--skip-offsets drops it)"},
    PlaceCase{kRestore, kSkip, "00401000  55 8B EC\n00401003  83 EC 10\n", kClean, 0, 0, ""},
    PlaceCase{kRestore, kPlain, "00000000: 5548 8bec  UH..\n", 0, 1, 1, "\"00000000:\" looks like an address column"},
    // With the address dropped, the character column is what is left to refuse.
    PlaceCase{kRestore, kSkip, "00000000: 5548 8bec  UH..\n", 21, 1, 22, "\"U\" is not a hex digit"},
    PlaceCase{kRestore, kPlain, "00000000  55 8b ec  |U..|\n00000003\n", 0, 1, 1, "address column"},
    PlaceCase{kRestore, kSkip, "00000000  55 8b ec  |U..|\n00000003\n", 20, 1, 21, "\"|\" is not a hex digit"},
    // od's closing offset, alone on its line after an addressed line.
    PlaceCase{kRestore, kSkip, "0000000 55 8b ec\n0000003\n", kClean, 0, 0, ""},
    PlaceCase{kRestore, kPlain, "0000000 55 8b ec\n0000003\n", 0, 1, 1, "\"0000000\" looks like an address column"},
    // xxd -p: lines of one long token, the last one short, are data.
    PlaceCase{kRestore, kSkip, "558bec83ec10558bec83ec10\n558bec\n", kClean, 0, 0, ""},
    PlaceCase{kRestore, kPlain, "558bec83ec10558bec83ec10\n558bec\n", kClean, 0, 0, ""},
    // Five digits are no address; an odd data token is refused as such.
    PlaceCase{kRestore, kPlain, "01000 55 8B", 0, 1, 1, "odd number of hex digits in \"01000\""},
    PlaceCase{kRestore, kPlain, "558BEC 83EC", kClean, 0, 0, ""},
    // The second line's address is named on its own line.
    PlaceCase{kRestore, kPlain, "55 8B\n00401000 EC 10", 6, 2, 1, "\"00401000\" looks like an address column"},
    // What follows an undecided first token waits for its verdict: the odd
    // "5" makes "0010000" data, which is odd itself and is named first.
    PlaceCase{kRestore, kPlain, "0010000 55 5", 0, 1, 1, "odd number of hex digits in \"0010000\""},
    PlaceCase{kRestore, kSkip, "0010000 55 5", 0, 1, 1, "odd number of hex digits in \"0010000\""},
    // Pairs up to a token that is no hex (a character column) make an address.
    PlaceCase{kRestore, kPlain, "0010000 55 G", 0, 1, 1, "\"0010000\" looks like an address column"},
    PlaceCase{kRestore, kSkip, "0010000 55 G", 11, 1, 12, "\"G\" is not a hex digit"},
    PlaceCase{kRestore, kSkip, "00401000: {12,34}", 10, 1, 11, "would make the rest a literal"},
    PlaceCase{kRestore, kSkip, "00401000 {12 34}", 9, 1, 10, "would make the rest a literal"},
    // Only the first token of a line is an address.
    PlaceCase{kRestore, kSkip, "55 00401000: {12,34}", 11, 1, 12, "\":\" is not a hex digit"}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(AddressColumns, StrictPlaceTest, testing::ValuesIn(kAddressColumns));

// clang-format off
const PlaceCase kZeroBytes[] = {
    PlaceCase{kAscii, kAsciiOptions, "48 00 69", 3, 1, 4, "zero byte, which to-ascii leaves out (to-bytes keeps it)"},
    PlaceCase{kAscii, kAsciiOptions, "4800 69", 2, 1, 3, "zero byte"},
    PlaceCase{kAscii, kAsciiOptions, "{72, -0 ,105}", 5, 1, 6, "zero byte"},
    PlaceCase{kAscii, kAsciiOptions, "00401000 48 00", 0, 1, 1, "address column"},
    PlaceCase{kAscii, StrictOptions{true, true}, "00401000 48 00", 12, 1, 13, "zero byte"},
    // The address's own zeros are dropped, not read.
    PlaceCase{kAscii, StrictOptions{true, true}, "00000000 48 69", kClean, 0, 0, ""},
    // A token that is wrong in itself is named for that first.
    PlaceCase{kAscii, kAsciiOptions, "001", 0, 1, 1, "odd number"},
    PlaceCase{kAscii, kAsciiOptions, "00x", 2, 1, 3, "\"x\""},
    PlaceCase{kAscii, kPlain, "48 00 69", kClean, 0, 0, ""}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ZeroBytes, StrictPlaceTest, testing::ValuesIn(kZeroBytes));

TEST(StrictCheckPieces, AnyCutGivesTheWholeInputVerdict) {
  std::vector<PlaceCase> cases;
  for (const StrictCase& c : kHexDumps) cases.push_back({c.preparation, kPlain, c.input, 0, 0, 0, ""});
  for (const StrictCase& c : kLiterals) cases.push_back({c.preparation, kPlain, c.input, 0, 0, 0, ""});
  for (const PlaceCase& c : kPositions) cases.push_back(c);
  for (const PlaceCase& c : kHints) cases.push_back(c);
  for (const PlaceCase& c : kAddressColumns) cases.push_back(c);
  for (const PlaceCase& c : kZeroBytes) cases.push_back(c);
  // clang-format off
  const PlaceCase more[] = {
      {kRestore, kPlain, "{12abc" "defghijklmnopqrstuvwxyz0123456789}", 0, 0, 0, ""},
      {kRestore, kPlain, "{1e+x,", 0, 0, 0, ""},
      {kRestore, kPlain, "{1,2,3, ", 0, 0, 0, ""},
      {kRestore, kPlain, "{1, \xC1", 0, 0, 0, ""},
      {kByteSet, kPlain, "{1, \xC1", 0, 0, 0, ""},
      {kRestore, kPlain, "  \xA1\xA1{ 85 , 139 }\r\n", 0, 0, 0, ""},
      {kRestore, kPlain, "{256" "0000000000000000000000000000000000,1}", 0, 0, 0, ""},
      {kRestore, kPlain, "55 8B \xE2\x80", 0, 0, 0, ""},
      {kRestore, kPlain, "00000000  55 8b ec 83 ec 10 00 00  41 42 43 44 45 46 47 48  |U.......ABCDEFGH|\n", 0, 0, 0, ""},
      {kRestore, kSkip, "00000000  55 8b ec 83 ec 10 00 00  41 42 43 44 45 46 47 48\n00000010\n", 0, 0, 0, ""},
      {kAscii, StrictOptions{true, true}, "00401000 48 00 69\r\n00401003 00", 0, 0, 0, ""},
  };
  // clang-format on
  for (const PlaceCase& c : more) cases.push_back(c);
  std::mt19937 random(11);
  for (const PlaceCase& c : cases) {
    ByteList whole_bytes;
    const auto whole = FindFirstLenientPlace(c.input, c.preparation, &whole_bytes, c.options);
    for (int round = 0; round < 40; ++round) {
      ByteList bytes;
      StrictCheck check(c.preparation, c.options, &bytes);
      for (std::size_t at = 0; at < c.input.size();) {
        const std::size_t n = round == 0 ? 1 : 1 + random() % (round % 2 ? 3 : 17);
        check.Feed(c.input.substr(at, n));
        at += n;
      }
      EXPECT_EQ(check.Finish(), whole) << testing::PrintToString(std::string(c.input)) << " round " << round;
      EXPECT_EQ(bytes, whole_bytes) << testing::PrintToString(std::string(c.input)) << " round " << round;
    }
  }
}

// The check is only worth its word if it reads what the conversion reads:
// wherever it finds nothing lost, its bytes must be the command's. Inputs are
// mostly well formed, with a stray byte now and then, so both sides of the
// check come up.
TEST(StrictCheckAgreement, ReadsWhatTheCommandsRead) {
  std::mt19937 random(7);
  // clang-format off
  const std::string_view hex_pieces[] = {"5", "8b", "EC", "0", "f", " ", ",", "{", "}", "\r\n", "\t",
                                         "\xA1\xA1", "  "};
  // clang-format on
  // clang-format off
  const std::string_view literal_pieces[] = {"85", "0", "255", "1e2", " ", ",", ",", ",", "+7", "3.0",
                                             "\xA3\xB1", "\xA1\xA1", "\r\n", "}", "{"};
  // clang-format on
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

// The same with the options: with --skip-offsets the conversion reads the
// filtered input, and what to-ascii is let through holds no zero byte.
TEST(StrictCheckAgreement, ReadsWhatTheCommandsReadWithTheOptions) {
  std::mt19937 random(9);
  // clang-format off
  const std::string_view pieces[] = {"00401000", "0000000", "00000010:", ":", "55", "8b", "00", " ", "  ", "\n",
                                     "\r\n", ",", "{", "}", "5", "|U.|", "\xA1\xA1", "558bec83ec10", "G"};
  // clang-format on
  int clean = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int p = static_cast<int>(random() % 14); p > 0; --p) input += pieces[random() % std::size(pieces)];
    ByteList read;
    const std::string filtered = DropOffsetColumns(input);
    if (!FindFirstLenientPlace(input, kRestore, &read, kSkip)) {
      ++clean;
      EXPECT_EQ(RestoreHexDump(filtered), WriteHexDump(read)) << "restore --skip-offsets of [" << input << "]";
    }
    if (!FindFirstLenientPlace(input, kByteSet, &read, kSkip)) {
      EXPECT_EQ(HexDumpToByteSetLiteral(filtered), WriteByteSetLiteral(read)) << "to-byteset of [" << input << "]";
    }
    if (!FindFirstLenientPlace(input, kConvertToBytes.preparation(), &read, kSkip)) {
      EXPECT_EQ(HexDumpToBytes(filtered), Text(read.begin(), read.end())) << "to-bytes of [" << input << "]";
    }
    if (!FindFirstLenientPlace(input, kAscii, &read, StrictOptions{true, true})) {
      EXPECT_EQ(HexDumpToText(filtered), Text(read.begin(), read.end())) << "to-ascii of [" << input << "]";
    }
    if (!FindFirstLenientPlace(input, kAscii, &read, kAsciiOptions)) {
      EXPECT_EQ(HexDumpToText(input), Text(read.begin(), read.end())) << "to-ascii of [" << input << "]";
    }
  }
  EXPECT_GT(clean, 3000) << "the inputs hardly ever pass, so the agreement goes untested";
}

// A token, an item or a line far longer than any buffer leaves the check's
// memory as it was: the input comes from one small buffer, fed again and
// again, so the only memory that could grow is the check's own.
TEST(StrictCheckPieces, MemoryDoesNotGrowWithTheInput) {
  constexpr std::size_t kPiece = 1 << 16;
  constexpr std::size_t kTotal = std::size_t{64} << 20;
  // clang-format off
  const auto peak_kib = [] {
    rusage usage{};
    // clang-format on
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  struct Case {
    const char* name;
    std::string start;
    std::string piece;
    std::string end;
    bool refused;
  };
  // clang-format off
  const Case cases[] = {
      {"one long token", "", std::string(kPiece, 'a'), "", false},
      {"one long line of pairs", "00401000", [] { std::string p; while (p.size() < kPiece) p += " 5a"; return p; }(), "", true},
      {"one long number", "{", std::string(kPiece, '7'), "}", true},
      {"one long item of blanks", "{1,", std::string(kPiece, ' '), "2}", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const long before = peak_kib();
    StrictCheck check(kRestore);
    check.Feed(c.start);
    for (std::size_t fed = 0; fed < kTotal; fed += c.piece.size()) check.Feed(c.piece);
    check.Feed(c.end);
    EXPECT_EQ(check.Finish().has_value(), c.refused) << c.name;
    EXPECT_LT(peak_kib() - before, 8 * 1024) << c.name << ": the peak grew by more than 8 MiB";
  }
}

}  // namespace
}  // namespace quorvel::reading
