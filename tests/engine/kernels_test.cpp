#include "engine/internal/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "engine/conversions.h"
#include "tests/engine/kernel_sets.h"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

const kernels::KernelSet& Plain() { return *kernels::KernelSets()[0]; }

constexpr std::size_t kSame = static_cast<std::size_t>(-1);

// FirstDifference() is the first index where `a` and `b` differ, or kSame.
template <typename T>
std::size_t FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size() == b.size() ? kSame : n;
}

// Every set is checked against the plain one, on inputs in buffers of exactly
// their size, so that a read or write past the end shows under ASan.
class KernelSet : public ::testing::Test, public test::OnEachKernelSet {
 protected:
  void SetUp() override { UseKernelSet(); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, KernelSet, test::EveryKernelSet(), test::KernelSetName);

TEST_P(KernelSet, DecodePairsGivesEveryPairItsValue) {
  Bytes values(65536);
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const char chunk[2] = {static_cast<char>(a), static_cast<char>(b)};
      values[a << 8 | b] = static_cast<std::uint8_t>(HexPairValue(std::string_view(chunk, 2)));
    }
  }
  // Every pair stands in eight blocks of 32 pairs whose other pairs are hex
  // digits, so that it alone decides whether its block, and the eight pairs
  // around it, are decoded at once (a step of the SSSE3 set takes eight pairs,
  // one of the AVX-512 set 32). Its place moves with the block and the pair,
  // so that across the pairs it stands in every place of either step.
  static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  constexpr unsigned kBlock = 32;
  Bytes clean;
  clean.reserve(std::size_t{65536} * 8 * kBlock * 2);
  for (unsigned pair = 0; pair < 65536; ++pair) {
    for (unsigned block = 0; block < 8; ++block) {
      const unsigned place = block * 4 + pair % 4;
      for (unsigned k = 0; k < kBlock; ++k) {
        if (k == place) {
          clean.push_back(static_cast<std::uint8_t>(pair >> 8));
          clean.push_back(static_cast<std::uint8_t>(pair & 0xFF));
        } else {
          clean.push_back(static_cast<std::uint8_t>(kDigits[(pair + k) % kDigits.size()]));
          clean.push_back(static_cast<std::uint8_t>(kDigits[(pair / 7 + block + k) % kDigits.size()]));
        }
      }
    }
  }
  const std::size_t pairs = clean.size() / 2;
  Bytes got(pairs), want(pairs);
  Set().decode_pairs(clean.data(), pairs, values.data(), got.data());
  Plain().decode_pairs(clean.data(), pairs, values.data(), want.data());
  const std::size_t at = FirstDifference(got, want);
  ASSERT_EQ(at, kSame) << "pair " << std::hex << int{clean[2 * at]} << " " << int{clean[2 * at + 1]} << " in place "
                       << at % kBlock;

  // Counts that leave a short rest after the blocks of eight.
  for (std::size_t n = 0; n <= 40; ++n) {
    const Bytes in(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(2 * n));
    Bytes short_got(n), short_want(n);
    Set().decode_pairs(in.data(), n, values.data(), short_got.data());
    Plain().decode_pairs(in.data(), n, values.data(), short_want.data());
    ASSERT_EQ(short_got, short_want) << n << " pairs";
  }
}

TEST_P(KernelSet, EncodeHexWritesEveryByte) {
  Bytes all(256);
  for (unsigned b = 0; b < 256; ++b) all[b] = static_cast<std::uint8_t>(b);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t n = 0; start + n <= all.size(); ++n) {
      const Bytes in(all.begin() + static_cast<std::ptrdiff_t>(start),
                     all.begin() + static_cast<std::ptrdiff_t>(start + n));
      std::vector<char> got(2 * n), want(2 * n);
      Set().encode_hex(in.data(), n, got.data());
      Plain().encode_hex(in.data(), n, want.data());
      ASSERT_EQ(got, want) << n << " bytes from " << start;
    }
  }
}

TEST_P(KernelSet, CopyNonZeroKeepsEveryByteButZero) {
  // The zero byte moves through every place of a block of sixteen.
  for (unsigned rotation = 0; rotation < 256; ++rotation) {
    Bytes in(256);
    for (unsigned k = 0; k < 256; ++k) in[k] = static_cast<std::uint8_t>(k + rotation);
    for (std::size_t n : {std::size_t{256}, std::size_t{rotation % 40}}) {
      const Bytes part(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
      std::vector<char> got(n), want(n);
      const std::size_t got_count = Set().copy_non_zero(part.data(), n, got.data());
      const std::size_t want_count = Plain().copy_non_zero(part.data(), n, want.data());
      ASSERT_EQ(got_count, want_count) << n << " bytes turned by " << rotation;
      got.resize(got_count);
      want.resize(want_count);
      ASSERT_EQ(got, want) << n << " bytes turned by " << rotation;
    }
  }
  const Bytes zeros(40, 0);
  std::vector<char> out(zeros.size());
  EXPECT_EQ(Set().copy_non_zero(zeros.data(), zeros.size(), out.data()), 0u);
}

TEST_P(KernelSet, WriteLiteralItemsWritesEveryByte) {
  // Every value stands in each place of a block of eight, beside values of
  // each length, and the counts leave every rest after the blocks.
  static constexpr std::uint8_t kNeighbours[] = {0, 9, 10, 99, 100, 127, 128, 255};
  Bytes in;
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned place = 0; place < 8; ++place) {
      for (unsigned k = 0; k < 8; ++k)
        in.push_back(k == place ? static_cast<std::uint8_t>(v) : kNeighbours[(v + k) % 8]);
    }
  }
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t n : {in.size() - start, start, start + 17, std::size_t{40}}) {
      const Bytes part(in.begin() + static_cast<std::ptrdiff_t>(start),
                       in.begin() + static_cast<std::ptrdiff_t>(start + n));
      std::vector<char> got(4 * n + 1), want(4 * n + 1);
      const std::size_t got_count = Set().write_literal_items(part.data(), n, got.data());
      const std::size_t want_count = Plain().write_literal_items(part.data(), n, want.data());
      ASSERT_EQ(got_count, want_count) << n << " bytes from " << start;
      got.resize(got_count);
      want.resize(want_count);
      ASSERT_EQ(got, want) << n << " bytes from " << start;
    }
  }
  // Each set against the decimal texts themselves.
  const Bytes three = {0, 42, 255};
  std::vector<char> out(13);
  const std::size_t written = Set().write_literal_items(three.data(), three.size(), out.data());
  EXPECT_EQ(std::string_view(out.data(), written), ",0,42,255");
}

// Runs of items of one to three digits, broken at a random place by something
// that is not such an item. Whatever item a set stops at, what it gives must be
// the first items of the text, each read by the rule; where room does not
// stop them, a faster set goes at least as far as the plain one.
TEST_P(KernelSet, ReadShortItemsGivesTheFirstItemsOfARun) {
  static constexpr std::string_view kBreaks[] = {",", "1234,", "0000,", " ", "x", "}", "\xA1"};
  std::mt19937 rng(20261216);
  for (int round = 0; round < 20000; ++round) {
    std::string t = "{1,";  // the three bytes before the first item
    const std::size_t run = rng() % 60;
    Bytes want;
    for (std::size_t k = 0; k < run; ++k) {
      const auto digits = static_cast<unsigned>(1 + rng() % 3);
      unsigned value = 0;
      for (unsigned d = 0; d < digits; ++d) {
        const auto digit = static_cast<unsigned>(rng() % 10);
        t += static_cast<char>('0' + digit);
        value = value * 10 + digit;
      }
      t += ',';
      want.push_back(static_cast<std::uint8_t>(value));
    }
    const std::size_t run_end = t.size();
    t += kBreaks[round % std::size(kBreaks)];
    while (t.size() < run_end + 80) t += "12,";
    const std::size_t n = t.size() - 3;
    const Bytes text(t.begin(), t.end());
    const std::size_t room = 32 + rng() % 128;
    Bytes got(room), plain(room);
    const kernels::ShortRun got_run = Set().read_short_items(text.data() + 3, n, got.data(), room);
    const kernels::ShortRun plain_run = Plain().read_short_items(text.data() + 3, n, plain.data(), room);
    ASSERT_LE(got_run.items, want.size()) << "round " << round << " [" << t << "]";
    got.resize(got_run.items);
    ASSERT_EQ(got, Bytes(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(got_run.items))) << "round " << round;
    std::size_t end_of_items = 0;
    for (std::size_t k = 0, at = 3; k < got_run.items; ++k) {
      at = t.find(',', at) + 1;
      end_of_items = at - 3;
    }
    ASSERT_EQ(got_run.read, end_of_items) << "round " << round << " [" << t << "]";
    if (room >= want.size() + 32) {
      ASSERT_GE(got_run.items, plain_run.items) << "round " << round << " [" << t << "]";
    }
  }
}

// ShortItemsOf() is the value of each item at the front of `t` that is one to
// three digits ended by ",", up to the first item that is anything else.
Bytes ShortItemsOf(std::string_view t) {
  Bytes values;
  for (std::size_t at = 0;;) {
    const std::size_t comma = t.find(',', at);
    if (comma == std::string_view::npos || comma == at || comma - at > 3) return values;
    unsigned value = 0;
    for (std::size_t k = at; k < comma; ++k) {
      if (t[k] < '0' || t[k] > '9') return values;
      value = value * 10 + static_cast<unsigned>(t[k] - '0');
    }
    values.push_back(static_cast<std::uint8_t>(value));
    at = comma + 1;
  }
}

// CheckShortItems() runs `set` on `items`, after the three bytes `before`, in
// buffers of exactly their size, and checks what it gives against
// ShortItemsOf(): the first items, with `read` just past the "," of the last.
// Where room allows, a set must take every item whose "," lies 64 bytes or
// more before the end.
void CheckShortItems(const kernels::KernelSet& set, std::string_view before, std::string_view items, std::size_t room) {
  const std::string t = std::string(before) + std::string(items);
  const Bytes text(t.begin(), t.end());
  Bytes got(room);
  const kernels::ShortRun run = set.read_short_items(text.data() + 3, items.size(), got.data(), room);
  const Bytes want = ShortItemsOf(items);
  const std::string where = std::string(set.name) + " with room " + std::to_string(room) + " on [" + t + "]";
  ASSERT_LE(run.items, want.size()) << where;
  got.resize(run.items);
  ASSERT_EQ(got, Bytes(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(run.items))) << where;
  std::size_t end_of_items = 0;
  for (std::size_t k = 0; k < run.items; ++k) end_of_items = items.find(',', end_of_items) + 1;
  ASSERT_EQ(run.read, end_of_items) << where;
  if (room >= want.size() + 32) {
    std::size_t must = 0;
    for (std::size_t k = 0, at = 0; k < want.size(); ++k) {
      at = items.find(',', at) + 1;
      if (at + 64 <= items.size()) must = k + 1;
    }
    ASSERT_GE(run.items, must) << where;
  }
}

// Items of one to three digits, values above 255 and leading zeros among
// them, up to each place of the first few steps of every set, and there one
// that is not such an item, or a digit and then that, at every distance from
// the end of the input. The bytes before the first item are digits in some
// cases, which no item may take.
TEST_P(KernelSet, ReadShortItemsStopsAtEveryPlace) {
  // "\xA1\xA1" "1," is split to end the hex escape, not for want of a comma.
  // clang-format off
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  static constexpr std::string_view kBreaks[] = {
      ",", "1234,", "0000,", "00000000000000000001,", " 1,", "1 ,", "-1,", "+1,", "1.5,", "1e2,", "/,", ":,",
      "x", "}", "{", "\xA1\xA1" "1,", "\x80", "\xFF,"};
  // NOLINTEND(bugprone-suspicious-missing-comma)
  // clang-format on
  static constexpr std::string_view kBefore[] = {"{1,", "999", " ,x"};
  std::mt19937 rng(20261217);
  for (std::string_view broken : kBreaks) {
    for (std::size_t place = 0; place < 200; ++place) {
      std::string items;
      while (items.size() + 4 < place) {
        const auto digits = 1 + rng() % 3;
        for (unsigned d = 0; d < digits; ++d) items += static_cast<char>('0' + rng() % 10);
        items += ',';
      }
      // One to four bytes short of the place: an item of up to three digits,
      // or a lone digit that the break then joins.
      const std::size_t short_of = place - items.size();
      if (short_of == 1) items += '7';
      if (short_of > 1) items += std::string(short_of - 1, '7') + ",";
      items += broken;
      // Short items after it for up to 80 bytes, so that it also falls in the
      // last step before the end.
      const std::size_t end = items.size() + place * 7 % 80;
      while (items.size() < end) items += std::to_string(rng() % 1000) + ",";
      for (std::size_t room : {std::size_t{200}, std::size_t{33}}) {
        CheckShortItems(Set(), kBefore[place % 3], items, room);
      }
    }
  }
}

// Every length of input, so that it ends in every place of a step and of an
// item, and room from none to plenty, with the edges of each set's steps.
TEST_P(KernelSet, ReadShortItemsStaysInItsInputAndRoom) {
  std::mt19937 rng(20261218);
  std::string items;
  while (items.size() < 300) items += std::to_string(rng() % (items.size() % 2 ? 1000 : 10)) + ",";
  for (std::size_t n = 0; n <= items.size(); ++n) {
    for (std::size_t room : {0, 1, 15, 16, 17, 31, 32, 33, 39, 40, 41, 47, 48, 64, 65, 200}) {
      CheckShortItems(Set(), "{1,", std::string_view(items).substr(0, n), room);
    }
  }
}

// Random blocks across the edges of the sixteen- and 64-byte steps, with drop
// sets from empty to full and, in half of them, a byte of 0x80 or above
// somewhere.
TEST_P(KernelSet, FilterAsciiAgreesOnRandomBlocks) {
  std::mt19937 rng(20261216);
  static constexpr unsigned kDropChance[] = {0, 5, 30, 100};  // percent
  for (int round = 0; round < 20000; ++round) {
    kernels::AsciiSet drop;
    const unsigned chance = kDropChance[round % 4];
    for (unsigned c = 0; c < 128; ++c) {
      if (rng() % 100 < chance) drop.Add(static_cast<unsigned char>(c));
    }
    Bytes in(rng() % 200);
    for (auto& b : in) b = static_cast<std::uint8_t>(rng() % 128);
    if (!in.empty() && round % 2 == 0) in[rng() % in.size()] = static_cast<std::uint8_t>(0x80 + rng() % 128);

    Bytes got(in.size()), want(in.size());
    const kernels::Progress got_progress = Set().filter_ascii(in.data(), in.size(), drop, got.data());
    const kernels::Progress want_progress = Plain().filter_ascii(in.data(), in.size(), drop, want.data());
    ASSERT_EQ(got_progress.consumed, want_progress.consumed) << "round " << round;
    ASSERT_EQ(got_progress.written, want_progress.written) << "round " << round;
    got.resize(got_progress.written);
    want.resize(want_progress.written);
    ASSERT_EQ(got, want) << "round " << round;
  }
}

}  // namespace
}  // namespace quorvel
