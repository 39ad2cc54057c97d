#include "engine/conversions.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/internal/chunk_values.h"
#include "engine/internal/kernels.h"
#include "tests/engine/kernel_sets.h"
#include "tests/engine/reference.h"

namespace quorvel {
namespace {

ByteList Bytes(std::initializer_list<int> values) {
  ByteList out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

struct ReadCase {
  std::string_view text;
  ByteList want;
};

void ExpectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadByteList(c.text), c.want) << "[" << c.text << "]";
    EXPECT_EQ(reference::ReadByteList(c.text), c.want) << "reference [" << c.text << "]";
  }
}

TEST(ReadByteList, HexMode) {
  ExpectReads({
      // clang-format off
      {"", {}},
      {"558bec", Bytes({0x55, 0x8B, 0xEC})},
      {"55 8B EC", Bytes({0x55, 0x8B, 0xEC})},
      {"55,8B,EC", Bytes({0x55, 0x8B, 0xEC})},
      {"55}8B{EC", Bytes({0x55, 0x8B, 0xEC})},
      {"558", Bytes({0x55, 0x08})},
      {"5G8B", Bytes({0x05, 0x8B})},
      {"ZZ", Bytes({0x00})},
      {"0x41", Bytes({0x00, 0x41})},  // the chunk 0x holds the one digit 0
      {"x{85}", Bytes({0x08, 0x05})},
      {"\xB0" "a", Bytes({0x00})},  // a..f after a lead byte are not raised, A..F count
      {"\xB0" "A", Bytes({0x0A})},
      {"5\xB0" "ab", Bytes({0x05, 0xAB})},  // chunks ignore characters
      {"55\xC1", Bytes({0x55})},          // the incomplete final byte is dropped
      {"\xA1\xA1" "55\xA1\xA1" "8B", Bytes({0x55, 0x8B})},
      {"\xB0\xA1\xA1", Bytes({0x00})},  // B0 A1 is a character; the A1 after it stays
      // clang-format on
  });
}

// A dump pasted over lines keeps its pairs: white space is a separator too.
TEST(ReadByteList, HexModeTakesLineBreaksAndTabsAsSeparators) {
  ExpectReads({
      {"558BEC\r\n", Bytes({0x55, 0x8B, 0xEC})},
      {"558B\r\nEC", Bytes({0x55, 0x8B, 0xEC})},
      {"558\r\nBEC", Bytes({0x55, 0x8B, 0xEC})},
      {"55\t8B\vEC\f00\n01", Bytes({0x55, 0x8B, 0xEC, 0x00, 0x01})},
      {"55 8B EC\r\n83 EC 10\r\n", Bytes({0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10})},
      {"\xB0\r\n", Bytes({0x00})},  // B0 0D is one character; only the 0A goes
  });
}

TEST(ReadByteList, LiteralMode) {
  ExpectReads({
      {"{85,139,236}", Bytes({0x55, 0x8B, 0xEC})},
      {"{}", {}},
      {"{,}", Bytes({0x00})},
      {"{1,,2}", Bytes({0x01, 0x00, 0x02})},
      {"{1,2,}", Bytes({0x01, 0x02})},
      {"{1,2,,}", Bytes({0x01, 0x02, 0x00})},
      {"{256,-1,3.7,-3.7}", Bytes({0x00, 0xFF, 0x03, 0xFD})},
      {"{1e2}", Bytes({0x64})},
      {"{0x10}", Bytes({0x00})},
      {"{abc}", Bytes({0x00})},
      {"{4294967297}", Bytes({0x01})},
      {"{1e30}", Bytes({0x00})},
      {"{1e999}", Bytes({0x00})},
      {"{1}{2}", Bytes({0x0C})},
      {"{ }", Bytes({0x00})},
      {"{ 1, 2 ,\t3}", Bytes({1, 2, 3})},
      {"{\xA3\xB8\xA3\xB5}", Bytes({85})},
      {"{\xB0,1}", Bytes({0x00})},            // B0 2C is one character: no delimiter
      {"{9007199254740993}", Bytes({0x00})},  // rounds to 2^53 before the cut
      {"{999999999999999}", Bytes({0xFF})},
      {"{-999999999999999}", Bytes({0x01})},
      {"{1,2", Bytes({1, 2})},
      {"{,,,,", Bytes({0, 0, 0, 0})},
  });
}

TEST(ReadByteList, ModeIsChosenOnTheTextAsPassed) {
  // Callers trim first; untrimmed, a leading blank means hex mode.
  ExpectReads({{" {85}", Bytes({0x85})}, {"{85} ", Bytes({85})}});
}

TEST(HexPairValue, CountsDigitsInEitherPlace) {
  // clang-format off
  struct Case {
    std::string_view chunk;
    std::int32_t want;
  } cases[] = {{"55", 0x55}, {"5", 5}, {"f", 15}, {"G5", 5}, {"5G", 5}, {"zz", 0},
               {"\xB0" "F", 15}, {"\xB0" "f", 0}, {"a\xB0", 10}, {"", 0}};
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(HexPairValue(c.chunk), c.want) << c.chunk;
}

// The readers take chunk values from a table of their own; it must say what
// the rule says for every chunk of one or two bytes.
TEST(HexPairValue, TheBuiltTableAgreesOnEveryChunk) {
  const chunks::Values& values = chunks::GetValues();
  for (unsigned a = 0; a < 256; ++a) {
    const char first = static_cast<char>(a);
    ASSERT_EQ(values.single[a], static_cast<std::uint8_t>(HexPairValue(std::string_view(&first, 1)))) << a;
    for (unsigned b = 0; b < 256; ++b) {
      const char chunk[2] = {first, static_cast<char>(b)};
      ASSERT_EQ(values.pair[a << 8 | b], static_cast<std::uint8_t>(HexPairValue(std::string_view(chunk, 2))))
          << std::hex << a << " " << b;
    }
  }
}

TEST(Writers, HexDumpAndLiteral) {
  EXPECT_EQ(WriteHexDump({}), "");
  EXPECT_EQ(WriteHexDump(Bytes({0x00, 0x05, 0xFF})), "0005FF");
  EXPECT_EQ(WriteHexDump(Bytes({0x0A})), "0A");
  EXPECT_EQ(WriteHexDump(Bytes({0x55, 0x8B, 0xEC, 0x05, 0x00})), "558BEC0500");
  EXPECT_EQ(WriteByteSetLiteral({}), "{}");
  EXPECT_EQ(WriteByteSetLiteral(Bytes({0x00})), "{0}");
  EXPECT_EQ(WriteByteSetLiteral(Bytes({0xFF, 0x00, 0x0A})), "{255,0,10}");
  EXPECT_EQ(WriteByteSetLiteral(Bytes({0x55, 0x8B, 0xEC})), "{85,139,236}");
}

TEST(CharacterConversions, TextsAndTheirBytes) {
  EXPECT_EQ(TextToBytes(""), ByteList{});
  EXPECT_EQ(TextToBytes("Hi"), Bytes({0x48, 0x69}));
  EXPECT_EQ(TextToBytes("\t"), Bytes({0x09}));
  EXPECT_EQ(TextToBytes("\xD6\xD0\xCE\xC4"), Bytes({0xD6, 0xD0, 0xCE, 0xC4}));
  EXPECT_EQ(BytesToText(Bytes({0x48, 0x00, 0x69})), "Hi");
  EXPECT_EQ(BytesToText(Bytes({0xD6, 0xD0})), "\xD6\xD0");
  EXPECT_EQ(BytesToText(Bytes({0x00, 0x00})), "");
  EXPECT_EQ(HexDumpToText("48 65 6C 6C 6F"), "Hello");
  EXPECT_EQ(HexDumpToText("  {72, 105}  "), "Hi");
  EXPECT_EQ(HexDumpToText("48 00 69"), "Hi");
  EXPECT_EQ(HexDumpToText("D6D0CEC4"), "\xD6\xD0\xCE\xC4");
}

// Every byte value, written in both forms and read back.
TEST(ReadingBack, AllByteValuesSurviveBothForms) {
  ByteList all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  EXPECT_EQ(ReadByteList(WriteHexDump(all)), all);
  EXPECT_EQ(ReadByteList(WriteByteSetLiteral(all)), all);
  ByteList nonzero(all.begin() + 1, all.end());
  EXPECT_EQ(TextToBytes(BytesToText(all)), nonzero);
  const Text every(all.begin(), all.end());
  EXPECT_EQ(HexDumpToBytes(TextToHexDump(every)), every) << "to-bytes undoes to-hex, zero bytes included";
}

// to-bytes reads as to-ascii reads and keeps what to-ascii leaves out.
TEST(CharacterConversions, ToBytesKeepsZeroBytes) {
  using namespace std::string_view_literals;
  EXPECT_EQ(HexDumpToBytes("48 00 69"), "H\0i"sv);
  EXPECT_EQ(HexDumpToBytes("  {72, 0, 105}  "), "H\0i"sv);
  EXPECT_EQ(HexDumpToBytes("00"), "\0"sv);
  EXPECT_EQ(HexDumpToBytes(""), "");
  EXPECT_EQ(HexDumpToBytes("0D0A\r\n0D"), "\r\n\r"sv);
}

// Generated texts drawn from the bytes that matter to the readers, so that
// separators, lead bytes, trail bytes that look like separators, digits,
// exponents and blanks meet in every order.
class Generated : public ::testing::Test {
 protected:
  // RandomText() mostly draws the one-byte pieces when `long_ascii_runs`, so
  // that the sixteen-byte kernels see whole blocks with separators in them.
  Text RandomText(std::size_t max_length, bool long_ascii_runs = false) {
    // clang-format off
    static const std::string_view kAlphabet[] = {
        "0", "1", "5", "9", "a", "F", "g", " ", ",", "{", "}", "\r\n", "\t", ".", "-", "+", "e", "d",
        "\xA1\xA1", "\xA1", "\xB0", "\xA3\xB5", "\xA3\xAD", "\x7F", "x", "\x0B", "\xFF", "12", "255",
        "256", "3.7", "1e2", "\xC1{", "\xC1,"};
    // clang-format on
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    constexpr std::size_t kOneBytePieces = 18;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
    std::uniform_int_distribution<std::size_t> pick_one_byte(0, kOneBytePieces - 1);
    Text t;
    if (rng_() % 3 == 0) t += "{";
    for (std::size_t n = length(rng_); n > 0; --n) {
      t += kAlphabet[long_ascii_runs && rng_() % 40 != 0 ? pick_one_byte(rng_) : pick(rng_)];
    }
    return t;
  }
  std::mt19937 rng_{20261216};
};

// Runs once on every kernel set; a set the processor lacks is skipped by name.
class GeneratedEveryKernelSet : public Generated, public test::OnEachKernelSet {
 protected:
  void SetUp() override { UseKernelSet(); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, GeneratedEveryKernelSet, test::EveryKernelSet(), test::KernelSetName);

TEST_P(GeneratedEveryKernelSet, ConversionsAgreeWithTheirDefinitions) {
  for (int round = 0; round < 20000; ++round) {
    const Text t = round < 15000 ? RandomText(12) : RandomText(400, round % 2 == 0);
    ASSERT_EQ(ReadByteList(t), reference::ReadByteList(t)) << "[" << t << "]";
    ASSERT_EQ(HexDumpToText(t), reference::HexDumpToText(t)) << "[" << t << "]";
    const ByteList bytes = TextToBytes(t);
    ASSERT_EQ(WriteHexDump(bytes), reference::WriteHexDump(bytes));
    ASSERT_EQ(WriteByteSetLiteral(bytes), reference::WriteByteSetLiteral(bytes));
    ASSERT_EQ(BytesToText(bytes), reference::BytesToText(bytes));
  }
}

TEST_F(Generated, RandomByteListsReadBack) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    ByteList b(static_cast<std::size_t>(round % 97));
    for (auto& v : b) v = static_cast<std::uint8_t>(byte(rng_));
    ASSERT_EQ(ReadByteList(WriteHexDump(b)), b);
    ASSERT_EQ(ReadByteList(WriteByteSetLiteral(b)), b);
  }
}

// Texts longer than the readers' internal blocks, with a lead byte or an odd
// chunk falling on every block edge in turn.
TEST_P(GeneratedEveryKernelSet, LongTextsAgreeAcrossBlockEdges) {
  for (std::size_t edge = (1 << 14) - 3; edge <= (1 << 14) + 3; ++edge) {
    // clang-format off
    for (std::string_view tail : {"\xB0" "A55", "5 5", "\r\n55", "\xA1\xA1" "5"}) {
      // clang-format on
      Text t(edge, '1');
      t += tail;
      t += Text(70000, 'a');
      ASSERT_EQ(ReadByteList(t), reference::ReadByteList(t)) << edge << " " << tail;
      ASSERT_EQ(HexDumpToText(t), reference::HexDumpToText(t)) << edge;
    }
  }
}

// Literals made mostly of items of one to three digits, which the reader
// takes many at a time: an item that breaks the run (too long, empty, with a
// blank, a sign, a point or a double-byte character in it) falls on every
// place of a run in turn, and runs go past the reader's blocks of output.
TEST_P(GeneratedEveryKernelSet, RunsOfShortItemsAgreeWhereverTheyBreak) {
  // "\xA1\xA1" "5," is split to end the hex escape, not for want of a comma.
  // clang-format off
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  static constexpr std::string_view kBreaks[] = {"1234,", ",", " 7,", "7 ,", "-1,", "3.7,", "\xA1\xA1" "5,",
                                                 "\xD6\xD0,", "}", "{", "0000000009,", "9", "x,", "256,"};
  // NOLINTEND(bugprone-suspicious-missing-comma)
  // clang-format on
  std::uniform_int_distribution<int> value(0, 999);
  for (std::string_view broken : kBreaks) {
    for (std::size_t at = 0; at < 140; ++at) {
      Text t = "{";
      while (t.size() < at) t += std::to_string(value(rng_) % (t.size() % 3 == 0 ? 1000 : 100)) + ",";
      t += broken;
      while (t.size() < 300) t += std::to_string(value(rng_)) + ",";
      t += "17}";
      ASSERT_EQ(ReadByteList(t), reference::ReadByteList(t)) << "[" << t << "]";
      ASSERT_EQ(HexDumpToText(t), reference::HexDumpToText(t)) << "[" << t << "]";
    }
  }
  Text many = "{";
  for (int k = 0; k < 30000; ++k) many += std::to_string(value(rng_) % 256) + ",";
  ASSERT_EQ(ReadByteList(many), reference::ReadByteList(many));
}

}  // namespace
}  // namespace quorvel
