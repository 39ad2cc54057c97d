#include "engine/incremental.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <vector>

#include "engine/characters.h"
#include "engine/conversions.h"
#include "tests/engine/kernel_sets.h"
#include "tests/engine/reference.h"

namespace quorvel {
namespace {

class Collect final : public OutputSink {
 public:
  void Write(const char* data, std::size_t n) override {
    EXPECT_LE(n, IncrementalConversion::kOutputBlock);
    text.append(data, n);
    ++writes;
  }
  Text text;
  int writes = 0;
};

// Fed() is the output of `conversion` fed `t` cut at every place in `cuts`.
Text Fed(Conversion conversion, std::string_view t, const std::vector<std::size_t>& cuts) {
  Collect out;
  IncrementalConversion c(conversion, out);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    c.Feed(t.substr(at, cut - at));
    at = cut;
  }
  c.Feed(t.substr(at));
  c.Finish();
  return out.text;
}

std::vector<std::size_t> EveryByte(std::size_t n) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < n; ++i) cuts.push_back(i);
  return cuts;
}

// What each converting command gives for the whole text, by its definition.
Text Defined(Conversion conversion, std::string_view t) {
  BoxTexts boxes;
  switch (conversion) {
    case Conversion::kHexDumpToByteSetLiteral:
      boxes.upper = t;
      reference::ConvertToByteSet(boxes);
      return boxes.lower;
    case Conversion::kRestoreHexDump:
      boxes.lower = t;
      reference::RestoreData(boxes);
      return boxes.upper;
    case Conversion::kHexDumpToText:
      boxes.upper = t;
      reference::ConvertToAscii(boxes);
      return boxes.lower;
    case Conversion::kTextToHexDump:
      boxes.lower = t;
      reference::ConvertToHex(boxes);
      return boxes.upper;
    case Conversion::kHexDumpToBytes: {
      // to-ascii's reading, without the step that leaves the zero bytes out.
      const ByteList b = reference::ReadByteList(ReplaceAll(TrimBoth(t), " ", ""));
      return Text(b.begin(), b.end());
    }
    case Conversion::kReadByteList:
      break;
  }
  const ByteList b = reference::ReadByteList(t);
  return Text(b.begin(), b.end());
}

// clang-format off
constexpr Conversion kAll[] = {Conversion::kHexDumpToByteSetLiteral, Conversion::kRestoreHexDump,
                               Conversion::kHexDumpToText, Conversion::kTextToHexDump, Conversion::kHexDumpToBytes,
                               Conversion::kReadByteList};
// clang-format on

// Texts where a cut can fall inside everything that carries state: a
// two-byte character, a chunk, the mode's first character, an item's
// number, its exponent, and the blanks that the trim may still remove.
TEST(IncrementalConversion, EveryCutGivesTheWholeTextResult) {
  const std::string_view texts[] = {
      // clang-format off
      "",
      "55 8B EC",
      "  \xA1\xA1 {85, 139 ,236}",
      "{1, 2,}",
      "{1, 2, }  ",
      "{1,\xA1\xA1}",
      "{1, \xC1",
      "{ }",
      "{-3.7e+1,2.5E0,1d2,+255,256,-1,0x10,abc}",
      "{1}{2}",
      "{\xA3\xB1\xA3\xB2,\xC1,,\xC1}",
      "\xB0" "A\xB0" "a 5G8B\r\n0x41",  // NOLINT(bugprone-suspicious-missing-comma): the pieces end hex escapes
      "x{85}",
      "\xA1\xA1\xA1\xA1" "55\xA1\xA1" "8b,ec}\xC1",
      "{1,2 ,  \xA1\xA1",
      "{12 3,4 \t5,  6  7 }",
      // clang-format on
  };
  for (std::string_view t : texts) {
    for (Conversion conversion : kAll) {
      const Text want = Defined(conversion, t);
      ASSERT_EQ(Fed(conversion, t, {}), want) << static_cast<int>(conversion) << " [" << t << "]";
      ASSERT_EQ(Fed(conversion, t, EveryByte(t.size())), want) << static_cast<int>(conversion) << " [" << t << "]";
      for (std::size_t cut = 0; cut <= t.size(); ++cut) {
        ASSERT_EQ(Fed(conversion, t, {cut}), want)
            << static_cast<int>(conversion) << " cut " << cut << " [" << t << "]";
      }
    }
  }
}

class IncrementalOnEachKernelSet : public ::testing::Test, public test::OnEachKernelSet {
 protected:
  void SetUp() override { UseKernelSet(); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, IncrementalOnEachKernelSet, test::EveryKernelSet(), test::KernelSetName);

TEST_P(IncrementalOnEachKernelSet, RandomTextsInRandomPieces) {
  // clang-format off
  static const std::string_view kAlphabet[] = {
      "0", "1", "5", "9", "a", "F", "g", " ", ",", "{", "}", "\r\n", "\t", ".", "-", "+", "e", "d",
      "\xA1\xA1", "\xA1", "\xB0", "\xA3\xB5", "\xA3\xAD", "\x7F", "x", "\x0B", "\xFF", "12", "255",
      "256", "3.7", "1e2", "\xC1{", "\xC1,", "00000000000000000001", "9007199254740993"};
  // clang-format on
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
  for (int round = 0; round < 6000; ++round) {
    Text t;
    if (rng() % 2 == 0) t += rng() % 2 ? "{" : " {";
    for (std::size_t n = rng() % (round < 5000 ? 16 : 600); n > 0; --n) t += kAlphabet[pick(rng)];
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0;;) {
      at += 1 + rng() % (rng() % 4 == 0 ? 40 : 3);
      if (at >= t.size()) break;
      cuts.push_back(at);
    }
    for (Conversion conversion : kAll) {
      ASSERT_EQ(Fed(conversion, t, cuts), Defined(conversion, t)) << static_cast<int>(conversion) << " [" << t << "]";
    }
  }
}

// Dumps in the common layout, longer than the reader's blocks of 16 KiB, where
// the one-pass decoding of spaced pairs carries the reading, with now and
// then something that breaks the layout for the filter to take, and pieces
// that cut anywhere: a pair, a line break, a two-byte character.
TEST_P(IncrementalOnEachKernelSet, SpacedDumpsInRandomPieces) {
  static const std::string_view kBreaks[] = {"G", "  ", "\xA1\xA1", "\xB0", "5", "\r\n\r\n", ",", "{", "x", "\xC1"};
  std::mt19937 rng(20261220);
  for (int round = 0; round < 24; ++round) {
    Text t;
    const std::size_t size = 20000 + rng() % 50000;
    const unsigned breaks = round % 3 == 0 ? 0 : 1 + static_cast<unsigned>(rng() % 40);  // in ten thousand pairs
    for (std::size_t k = 0; t.size() < size; ++k) {
      const auto b = static_cast<unsigned>(rng() % 256);
      t += kHexDigits[b >> 4];
      t += round % 2 == 0 ? kHexDigits[b & 15] : static_cast<char>(std::tolower(kHexDigits[b & 15]));
      t += k % 16 == 15 ? (round % 4 == 1 ? "\n" : "\r\n") : " ";
      if (rng() % 10000 < breaks) t += kBreaks[rng() % std::size(kBreaks)];
    }
    std::vector<std::size_t> cuts;
    const std::size_t longest = round % 2 == 0 ? 1 << 17 : 5000;
    for (std::size_t at = 0;;) {
      at += 1 + rng() % longest;
      if (at >= t.size()) break;
      cuts.push_back(at);
    }
    for (Conversion conversion : {Conversion::kHexDumpToByteSetLiteral, Conversion::kHexDumpToText,
                                  Conversion::kHexDumpToBytes, Conversion::kReadByteList}) {
      ASSERT_EQ(Fed(conversion, t, cuts), Defined(conversion, t)) << static_cast<int>(conversion) << " round " << round;
    }
  }
}

// The output goes out in blocks as it is made, not all at the end.
TEST(IncrementalConversion, WritesBlocksBeforeTheInputEnds) {
  Collect out;
  IncrementalConversion c(Conversion::kTextToHexDump, out);
  c.Feed(Text(3 * IncrementalConversion::kOutputBlock, 'A'));
  EXPECT_GE(out.writes, 5);
  c.Finish();
  Text want;
  for (std::size_t i = 0; i < 3 * IncrementalConversion::kOutputBlock; ++i) want += "41";
  EXPECT_EQ(out.text, want);
}

// A sink that lends its own memory, as quorvel-cli's output does: a block made
// in the lent room is taken where it stands; the sink sends what it holds out
// at its own times, also while a block is lent, and now and then lends nothing.
class LendingSink final : public OutputSink {
 public:
  explicit LendingSink(std::uint32_t seed) : rng_(seed) {}

  void Write(const char* data, std::size_t n) override {
    ASSERT_LE(n, kOutputBlock);
    if (data == room_.data() + used_) {
      ++in_place;
    } else {
      // Lent room sent out before its block came lies further on.
      if (used_ + n > room_.size()) SendOut();
      std::memmove(room_.data() + used_, data, n);
    }
    used_ += n;
  }

  char* Lend() override {
    if (rng_() % 5 == 0) return nullptr;
    if (used_ + kOutputBlock > room_.size() || rng_() % 7 == 0) SendOut();
    // What the room held before is no part of the next block.
    std::memset(room_.data() + used_, '#', kOutputBlock);
    return room_.data() + used_;
  }

  void SendOut() {
    text.append(room_.data(), used_);
    used_ = 0;
  }

  Text text;
  int in_place = 0;

 private:
  std::mt19937 rng_;
  std::vector<char> room_ = std::vector<char>(3 * kOutputBlock);
  std::size_t used_ = 0;
};

// Every writer's output is the same whether it makes its blocks in its own
// stage or in the room a sink lends, and the lent blocks go out without a copy.
TEST(IncrementalConversion, LentRoomGivesTheSameOutput) {
  using namespace std::string_view_literals;
  const std::string_view units[] = {"55 8B EC 00 "sv, "{85,139,236,0,7}"sv, "\xA1\xA1 9 \xB0g,"sv, "\0A\xFF"sv};
  std::mt19937 rng(20261217);
  for (std::string_view unit : units) {
    for (const std::size_t repeat : {1U, 700U, 3000U}) {
      Text t;
      for (std::size_t i = 0; i < repeat; ++i) t += unit;
      for (Conversion conversion : kAll) {
        LendingSink out(static_cast<std::uint32_t>(rng()));
        IncrementalConversion c(conversion, out);
        for (std::size_t at = 0; at < t.size();) {
          const std::size_t n = 1 + rng() % 5000;
          c.Feed(std::string_view(t).substr(at, n));
          at += n;
          if (rng() % 3 == 0) out.SendOut();
        }
        c.Finish();
        out.SendOut();
        ASSERT_EQ(out.text, Defined(conversion, t)) << static_cast<int>(conversion) << " [" << unit << "] x" << repeat;
        if (out.text.size() > 4 * kOutputBlock) {
          EXPECT_GT(out.in_place, 0) << static_cast<int>(conversion);
        }
      }
    }
  }
}

// Items far longer than any buffer: each is decided by its first significant
// digits, whether a non-zero digit follows, the point and the exponent.
TEST(IncrementalConversion, LongItemsAreReadInBoundedState) {
  const std::size_t kMany = 3'000'000;
  struct Case {
    const char* name;
    Text text;
    const char* want;
  };
  const Case cases[] = {
      // 0.000...01e(kMany + 5) is 1e4, whose low byte is 10.
      {"leading zeros after the point", "{0." + Text(kMany, '0') + "1e" + std::to_string(kMany + 5) + "}", "{16}"},
      {"digits and a negative exponent", "{1" + Text(kMany, '0') + "e-" + std::to_string(kMany - 2) + "}", "{100}"},
      // 2^53 + 1 rounds to even, 2^53; any non-zero digit far behind it tips
      // the rounding up to 2^53 + 2.
      {"a tie broken far behind", "{9007199254740993." + Text(kMany, '0') + "1}", "{2}"},
      {"a tie kept", "{9007199254740993." + Text(kMany, '0') + "}", "{0}"},
      {"blanks after the number", "{7" + Text(kMany, ' ') + "x,8}", "{7,8}"},
      {"blanks before the number", "{" + Text(kMany, ' ') + "9}", "{9}"},
      {"junk after the number", "{5" + Text(kMany, 'z') + ",6}", "{5,6}"},
      {"an exponent too large", "{1e" + Text(kMany, '9') + ",2}", "{0,2}"},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 4093; at < c.text.size(); at += 4093) cuts.push_back(at);
    EXPECT_EQ(Fed(Conversion::kHexDumpToByteSetLiteral, c.text, cuts), c.want) << c.name;
    EXPECT_EQ(Fed(Conversion::kRestoreHexDump, c.text, cuts), WriteHexDump(ReadByteList(c.want))) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
