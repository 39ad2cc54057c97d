#include "engine/internal/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversions.h"
#include "tests/engine/kernel_sets.h"
#include "tests/engine/reference.h"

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
  for (std::size_t k = 0; k < pairs; ++k) want[k] = values[clean[2 * k] << 8 | clean[2 * k + 1]];
  const std::size_t at = FirstDifference(got, want);
  ASSERT_EQ(at, kSame) << "pair " << std::hex << int{clean[2 * at]} << " " << int{clean[2 * at + 1]} << " in place "
                       << at % kBlock;

  // Counts that leave a short rest after the blocks of eight.
  for (std::size_t n = 0; n <= 40; ++n) {
    const Bytes in(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(2 * n));
    Bytes short_got(n), short_want(n);
    Set().decode_pairs(in.data(), n, values.data(), short_got.data());
    for (std::size_t k = 0; k < n; ++k) short_want[k] = values[in[2 * k] << 8 | in[2 * k + 1]];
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
      std::vector<char> got(2 * n);
      Set().encode_hex(in.data(), n, got.data());
      ASSERT_EQ(std::string(got.begin(), got.end()), reference::WriteHexDump(in)) << n << " bytes from " << start;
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
      std::vector<char> got(n), want;
      const std::size_t got_count = Set().copy_non_zero(part.data(), n, got.data());
      for (const std::uint8_t b : part) {
        if (b != 0) want.push_back(static_cast<char>(b));
      }
      ASSERT_EQ(got_count, want.size()) << n << " bytes turned by " << rotation;
      got.resize(got_count);
      ASSERT_EQ(got, want) << n << " bytes turned by " << rotation;
    }
  }
  const Bytes zeros(40, 0);
  std::vector<char> out(zeros.size());
  EXPECT_EQ(Set().copy_non_zero(zeros.data(), zeros.size(), out.data()), 0u);
}

TEST_P(KernelSet, WriteLiteralItemsWritesEveryByte) {
  // Every value stands in each place of a block of eight, beside values of
  // each length, and the counts leave every rest after the blocks, and after
  // a step of 32 values.
  static constexpr std::uint8_t kNeighbours[] = {0, 9, 10, 99, 100, 127, 128, 255};
  Bytes in;
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned place = 0; place < 8; ++place) {
      for (unsigned k = 0; k < 8; ++k)
        in.push_back(k == place ? static_cast<std::uint8_t>(v) : kNeighbours[(v + k) % 8]);
    }
  }
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t n : {in.size() - start, start, start + 17, start + 32, start + 49, std::size_t{40}}) {
      const Bytes part(in.begin() + static_cast<std::ptrdiff_t>(start),
                       in.begin() + static_cast<std::ptrdiff_t>(start + n));
      std::vector<char> got(4 * n + 1);
      const std::size_t got_count = Set().write_literal_items(part.data(), n, got.data());
      // The literal's items, each after its ",": "{" turned to "," and "}"
      // left out.
      std::string want = n == 0 ? "" : reference::WriteByteSetLiteral(part);
      if (!want.empty()) {
        want.front() = ',';
        want.pop_back();
      }
      ASSERT_EQ(std::string(got.data(), got_count), want) << n << " bytes from " << start;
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
// What decode_spaced_pairs() gives, by its rules read plainly: separators
// one at a time, and a pair only with its separator after it.
struct Spaced {
  std::size_t consumed = 0;
  Bytes bytes;
};

Spaced SpacedByTheRules(const Bytes& in, const kernels::AsciiSet& drop) {
  const auto separator = [&](std::size_t i) { return i < in.size() && in[i] < 0x80 && drop.has[in[i]]; };
  const auto digit = [&](std::size_t i) { return i < in.size() && std::isxdigit(in[i]) != 0; };
  Spaced want;
  std::size_t& i = want.consumed;
  while (i < in.size()) {
    if (separator(i)) {
      ++i;
    } else if (digit(i) && digit(i + 1) && separator(i + 2)) {
      const char pair[2] = {static_cast<char>(in[i]), static_cast<char>(in[i + 1])};
      want.bytes.push_back(static_cast<std::uint8_t>(HexPairValue(std::string_view(pair, 2))));
      i += 3;
    } else {
      break;
    }
  }
  return want;
}

void ExpectSpacedByTheRules(const kernels::KernelSet& set, const Bytes& in, const kernels::AsciiSet& drop,
                            const std::string& where) {
  Bytes got(in.size() / 3);
  const kernels::Progress progress = set.decode_spaced_pairs(in.data(), in.size(), drop, got.data());
  const Spaced want = SpacedByTheRules(in, drop);
  ASSERT_EQ(progress.consumed, want.consumed) << where;
  ASSERT_EQ(progress.written, want.bytes.size()) << where;
  got.resize(progress.written);
  ASSERT_EQ(got, want.bytes) << where;
}

kernels::AsciiSet DumpSeparators() {
  kernels::AsciiSet drop;
  for (unsigned char c : {' ', ',', '{', '}', '\t', '\n', '\v', '\f', '\r'}) drop.Add(c);
  return drop;
}

// Lines of sixteen spaced pairs ended by CR LF, the layout the SIMD steps
// take, with each of these put in at every place and the text cut at every
// length: each breaks a step of 48 bytes or is passed over by the plain step.
TEST_P(KernelSet, DecodeSpacedPairsStopsAtEveryPlace) {
  const kernels::AsciiSet drop = DumpSeparators();
  static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  Bytes text;
  for (std::size_t k = 0; text.size() < 300; ++k) {
    text.push_back(static_cast<std::uint8_t>(kDigits[k % kDigits.size()]));
    text.push_back(static_cast<std::uint8_t>(kDigits[(k * 7 + 3) % kDigits.size()]));
    if (k % 16 == 15) {
      text.push_back('\r');
      text.push_back('\n');
    } else {
      text.push_back(k % 5 == 4 ? ',' : ' ');
    }
  }
  enum class How : std::uint8_t { kAsItIs, kInStead, kPutIn };
  struct Change {
    const char* name;
    How how;
    std::uint8_t byte;
  };
  static constexpr Change kChanges[] = {
      {.name = "as it is", .how = How::kAsItIs, .byte = 0},
      {.name = "G in stead", .how = How::kInStead, .byte = 'G'},
      {.name = "x in stead", .how = How::kInStead, .byte = 'x'},
      {.name = "zero in stead", .how = How::kInStead, .byte = 0},
      {.name = "0x80 in stead", .how = How::kInStead, .byte = 0x80},
      {.name = "A1 in stead", .how = How::kInStead, .byte = 0xA1},
      {.name = "digit in stead", .how = How::kInStead, .byte = '7'},
      {.name = "space in stead", .how = How::kInStead, .byte = ' '},
      {.name = "brace in stead", .how = How::kInStead, .byte = '}'},
      {.name = "space put in", .how = How::kPutIn, .byte = ' '},
      {.name = "digit put in", .how = How::kPutIn, .byte = 'c'},
      {.name = "0xFF put in", .how = How::kPutIn, .byte = 0xFF},
  };
  for (const Change& change : kChanges) {
    const std::size_t places = change.how == How::kAsItIs ? 1 : text.size();
    for (std::size_t place = 0; place < places; ++place) {
      Bytes changed = text;
      if (change.how == How::kPutIn) changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(place), change.byte);
      if (change.how == How::kInStead) changed[place] = change.byte;
      for (std::size_t n = 0; n <= changed.size(); ++n) {
        const Bytes in(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(n));
        ExpectSpacedByTheRules(
            Set(), in, drop,
            std::string(change.name) + " at " + std::to_string(place) + ", " + std::to_string(n) + " bytes");
      }
    }
  }
}

// Random texts of mostly spaced pairs, a fault now and then, on random sets of
// separators: the steps meet every mix of separators, digits and other bytes.
TEST_P(KernelSet, DecodeSpacedPairsAgreesOnRandomTexts) {
  std::mt19937 rng(20261219);
  static constexpr std::string_view kDigits = "0123456789abcdefABCDEFGgx";
  static constexpr std::string_view kSeparators = " ,{}\t\n\r:;-";
  for (int round = 0; round < 20000; ++round) {
    kernels::AsciiSet drop;
    for (unsigned char c : kSeparators) {
      if (c == ' ' || rng() % 2 == 0) drop.Add(c);
    }
    const auto fault = static_cast<unsigned>(1 + rng() % 400);  // in a thousand
    Bytes in;
    const std::size_t size = rng() % 300;
    while (in.size() < size) {
      in.push_back(static_cast<std::uint8_t>(kDigits[rng() % 22]));
      in.push_back(static_cast<std::uint8_t>(kDigits[rng() % 22]));
      in.push_back(rng() % 8 == 0 ? static_cast<std::uint8_t>(kSeparators[rng() % kSeparators.size()]) : ' ');
      if (rng() % 1000 < fault) {
        const std::uint8_t odd[] = {'G', 'x', 0x80, 0xA1, 0xFF, ' ', '5', 0};
        in.insert(in.end() - static_cast<std::ptrdiff_t>(rng() % 3), odd[rng() % sizeof odd]);
      }
    }
    ExpectSpacedByTheRules(Set(), in, drop, "round " + std::to_string(round));
  }
}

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

    Bytes got(in.size());
    const kernels::Progress got_progress = Set().filter_ascii(in.data(), in.size(), drop, got.data());
    // Whole blocks of sixteen up to the first that holds a byte of 0x80 or
    // above, without the dropped bytes.
    std::size_t consumed = 0;
    while (consumed + 16 <= in.size() && std::all_of(in.begin() + static_cast<std::ptrdiff_t>(consumed),
                                                     in.begin() + static_cast<std::ptrdiff_t>(consumed + 16),
                                                     [](std::uint8_t b) { return b < 0x80; })) {
      consumed += 16;
    }
    Bytes want;
    for (std::size_t k = 0; k < consumed; ++k) {
      if (!drop.has[in[k]]) want.push_back(in[k]);
    }
    ASSERT_EQ(got_progress.consumed, consumed) << "round " << round;
    ASSERT_EQ(got_progress.written, want.size()) << "round " << round;
    got.resize(got_progress.written);
    ASSERT_EQ(got, want) << "round " << round;
  }
}

// The forms of dump line that the fixed-column kernels are tested on: four
// of 64 to 80 characters, which the SIMD sets take by their shuffles, and two
// that every set takes the plain way.
struct LineForm {
  const char* name;
  unsigned base;  // of the address
  std::size_t address_digits;
  std::string_view after_address;
  std::size_t count;
  std::size_t group;                   // bytes written together
  std::string_view between;            // between groups
  std::string_view half;               // between the groups either side of the middle
  std::string_view before_characters;  // empty: no character column
  std::string_view after_characters;
};

constexpr LineForm kLineForms[] = {{.name = "canonical",
                                    .base = 16,
                                    .address_digits = 8,
                                    .after_address = "  ",
                                    .count = 16,
                                    .group = 1,
                                    .between = " ",
                                    .half = "  ",
                                    .before_characters = "  |",
                                    .after_characters = "|"},
                                   {.name = "grouped",
                                    .base = 16,
                                    .address_digits = 8,
                                    .after_address = ": ",
                                    .count = 16,
                                    .group = 2,
                                    .between = " ",
                                    .half = " ",
                                    .before_characters = "  ",
                                    .after_characters = ""},
                                   {.name = "hyphen",
                                    .base = 16,
                                    .address_digits = 8,
                                    .after_address = "  ",
                                    .count = 16,
                                    .group = 1,
                                    .between = " ",
                                    .half = "-",
                                    .before_characters = "  ",
                                    .after_characters = ""},
                                   {.name = "octal",
                                    .base = 8,
                                    .address_digits = 7,
                                    .after_address = " ",
                                    .count = 16,
                                    .group = 1,
                                    .between = " ",
                                    .half = " ",
                                    .before_characters = "",
                                    .after_characters = ""},
                                   {.name = "eight",
                                    .base = 16,
                                    .address_digits = 8,
                                    .after_address = "  ",
                                    .count = 8,
                                    .group = 1,
                                    .between = " ",
                                    .half = "  ",
                                    .before_characters = " |",
                                    .after_characters = "|"},
                                   // Eight bytes to a line of 64 characters: the shuffles with fewer bytes
                                   // than lanes.
                                   {.name = "sparse",
                                    .base = 16,
                                    .address_digits = 16,
                                    .after_address = "    ",
                                    .count = 8,
                                    .group = 1,
                                    .between = "    ",
                                    .half = "    ",
                                    .before_characters = "",
                                    .after_characters = ""}};

// A line of `form` at `address` showing `bytes`; `upper` writes the letters
// of the digits in upper case, `shown` is the character column.
std::string LineOf(const LineForm& form, std::uint64_t address, const Bytes& bytes, bool upper, std::string_view shown,
                   std::vector<std::uint16_t>* item_at = nullptr) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string line;
  for (std::size_t d = form.address_digits; d-- > 0;) {
    line += digits[address >> (form.base == 8 ? 3 * d : 4 * d) & (form.base - 1)];
  }
  line += form.after_address;
  for (std::size_t b = 0; b < form.count; ++b) {
    if (b > 0 && b % form.group == 0) line += b == form.count / 2 ? form.half : form.between;
    if (item_at) item_at->push_back(static_cast<std::uint16_t>(line.size()));
    line += digits[bytes[b] >> 4];
    line += digits[bytes[b] & 15];
  }
  if (!form.before_characters.empty()) {
    line += form.before_characters;
    line += shown;
    line += form.after_characters;
  }
  return line;
}

// TakenLine() is what a fixed-column kernel must make of `line`, from the
// rules themselves: the characters between the columns as in `literal`, an
// address of digits of the base, two hex digits of either case for each byte,
// and a character column that shows each byte as itself, ".", "0" for zero or
// "_" for a blank other than the space.
std::optional<std::pair<std::uint64_t, Bytes>> TakenLine(std::string_view line, const kernels::FixedLines& f,
                                                         unsigned base) {
  for (std::size_t i = 0; i < f.length; ++i) {
    if (f.mask[i] != 0 && line[i] != f.literal[i]) return std::nullopt;
  }
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
  };
  std::uint64_t address = 0;
  for (std::size_t d = 0; d < f.address_digits; ++d) {
    const int v = value(line[f.address_begin + d]);
    if (v >= static_cast<int>(base)) return std::nullopt;
    address = address * base + static_cast<unsigned>(v);
  }
  Bytes bytes;
  for (std::size_t b = 0; b < f.count; ++b) {
    const int hi = value(line[f.item_at[b]]), lo = value(line[f.item_at[b] + 1]);
    if (hi > 15 || lo > 15) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  for (std::size_t b = 0; f.characters_begin && b < f.count; ++b) {
    const char c = line[f.characters_begin + b];
    const std::uint8_t v = bytes[b];
    if (!(static_cast<std::uint8_t>(c) == v || c == '.' || (c == '0' && v == 0) || (c == '_' && v >= 9 && v <= 13))) {
      return std::nullopt;
    }
  }
  return std::pair{address, bytes};
}

// Lines of each form, good ones and ones with a character changed anywhere,
// each set against TakenLine(): one line at a time, and runs of lines in
// texts of exactly their size, ended by "\n" or "\r\n", cut anywhere, with
// an address out of turn, and with room from too little to plenty.
TEST_P(KernelSet, TakeFixedLinesAgreesWithTheRules) {
  std::mt19937 rng(20261217);
  static constexpr std::string_view kChanges = "09aAfFgG._ |-:\x7f\x01\xa1";
  const auto random_bytes = [&](std::size_t n) {
    static constexpr std::uint8_t kOften[] = {0, 8, 9, 10, 13, 14, 32, 46, 48, 95, 127, 128, 255};
    Bytes b(n);
    for (auto& v : b) v = rng() % 3 ? kOften[rng() % std::size(kOften)] : static_cast<std::uint8_t>(rng());
    return b;
  };
  // The character column as the tools show it, and now and then a stand-in
  // where it does not fit: "_" or "0" over any byte, or a byte's neighbour.
  const auto shown = [&](const Bytes& bytes) {
    std::string t;
    for (const std::uint8_t v : bytes) {
      const unsigned pick = rng() % 64;
      if (pick == 0) {
        t += "_0"[rng() % 2];
      } else if (pick == 1 && v >= 0x21 && v < 0x7F) {
        t += static_cast<char>(v - 1);
      } else if (pick % 4 == 0 && v == 0) {
        t += '0';
      } else if (pick % 4 == 1 && v >= 9 && v <= 13) {
        t += '_';
      } else if (pick % 4 == 2 || v < 0x20 || v >= 0x7F) {
        t += '.';
      } else {
        t += static_cast<char>(v);
      }
    }
    return t;
  };
  for (const LineForm& form : kLineForms) {
    std::vector<std::uint16_t> item_at;
    const Bytes first = random_bytes(form.count);
    const std::string literal = LineOf(form, 0x1230, first, false, shown(first), &item_at);
    const std::size_t characters = form.before_characters.empty()
                                       ? 0
                                       : literal.size() - form.count - form.after_characters.size();
    std::string mask(literal.size(), '\xFF');
    for (std::size_t d = 0; d < form.address_digits; ++d) mask[d] = 0;
    for (const std::uint16_t at : item_at) mask[at] = mask[at + 1u] = 0;
    for (std::size_t b = 0; characters && b < form.count; ++b) mask[characters + b] = 0;
    kernels::FixedLines f{.length = literal.size(),
                          .address_begin = 0,
                          .address_digits = form.address_digits,
                          .count = form.count,
                          .item_at = item_at.data(),
                          .characters_begin = characters,
                          .literal = literal.data(),
                          .mask = mask.data()};
    kernels::ShuffleFixedLines(f);
    ASSERT_EQ(f.shuffles, f.length >= 64) << form.name << " is meant to be taken by the shuffles or not";
    for (int round = 0; round < 3000; ++round) {
      const std::size_t lines = rng() % 9;
      const std::uint64_t start = (rng() % 4096) * form.count;
      const std::size_t bad_line = rng() % 12;  // beyond the lines: none
      const bool bad_address = rng() % 4 == 0;
      std::string text;
      std::vector<std::size_t> line_at;
      for (std::size_t k = 0; k < lines; ++k) {
        const Bytes bytes = random_bytes(form.count);
        const std::uint64_t address = start + form.count * k + (bad_address && k == bad_line ? form.count : 0);
        std::string line = LineOf(form, address, bytes, rng() % 2 == 0, shown(bytes));
        if (k == bad_line && !bad_address) line[rng() % line.size()] = kChanges[rng() % kChanges.size()];
        // One line alone, in a buffer of its size.
        const std::vector<char> alone(line.begin(), line.end());
        std::vector<std::uint8_t> got(std::max<std::size_t>(form.count, 16));
        std::uint64_t got_address = 0;
        const bool taken = Set().take_fixed_line(alone.data(), f, form.base, got_address, got.data());
        const auto want = TakenLine(line, f, form.base);
        ASSERT_EQ(taken, want.has_value()) << form.name << " [" << line << "]";
        if (taken) {
          ASSERT_EQ(got_address, want->first) << form.name << " [" << line << "]";
          ASSERT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(form.count)), want->second)
              << form.name << " [" << line << "]";
        }
        line_at.push_back(text.size());
        text += line;
        text += rng() % 2 ? "\r\n" : "\n";
      }
      const std::size_t cut = rng() % 3 == 0 ? text.size() - std::min<std::size_t>(text.size(), rng() % 4)
                                             : text.size();
      const std::vector<char> in(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::size_t room = rng() % 2 ? form.count * lines + 16 : rng() % (form.count * 9 + 20);
      std::vector<std::uint8_t> out(room);
      const kernels::LineRun run = Set().take_fixed_lines(in.data(), in.size(), f, form.base, start, out.data(), room);
      // What the rules take: whole lines, each ended within the text, each
      // taken, at its address, while the room holds 16 bytes and a line.
      kernels::LineRun want;
      Bytes want_bytes;
      for (std::size_t k = 0; k < lines; ++k) {
        const std::size_t at = line_at[k];
        const std::size_t end = text.find('\n', at);
        if (end >= cut || room - want.bytes < std::max<std::size_t>(form.count, 16)) break;
        const std::string_view line(text.data() + at, end - at - (text[end - 1] == '\r' ? 1 : 0));
        const auto taken = line.size() == f.length ? TakenLine(line, f, form.base) : std::nullopt;
        if (!taken || taken->first != start + want.bytes) break;
        want_bytes.insert(want_bytes.end(), taken->second.begin(), taken->second.end());
        want.used = end + 1;
        want.bytes += form.count;
        ++want.lines;
      }
      const std::string where = std::string(form.name) + " round " + std::to_string(round);
      ASSERT_EQ(run.lines, want.lines) << where;
      ASSERT_EQ(run.used, want.used) << where;
      ASSERT_EQ(run.bytes, want.bytes) << where;
      ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(run.bytes)), want_bytes) << where;
    }
  }
}

// What QUORVEL_KERNELS asks for, in any case: granted where the processor
// has the set, and otherwise the best set with a note that says why.
TEST(ChooseKernels, GrantsWhatThisProcessorHasAndSaysWhyNot) {
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const kernels::KernelSet* best = kernels::AvailableKernelSets().back();
  const kernels::KernelChoice none = kernels::ChooseKernels("");
  EXPECT_EQ(none.set, best);
  EXPECT_EQ(none.note, "");
  for (const kernels::KernelSet* set : kernels::KernelSets()) {
    for (const std::string& request : {lower(set->name), std::string(set->name)}) {
      const kernels::KernelChoice choice = kernels::ChooseKernels(request);
      if (set->supported()) {
        EXPECT_EQ(choice.set, set) << request;
        EXPECT_EQ(choice.note, "") << request;
      } else {
        EXPECT_EQ(choice.set, best) << request;
        EXPECT_EQ(choice.note, "QUORVEL_KERNELS=" + request + ": this processor lacks " + set->needs + "; using " +
                                   lower(best->name))
            << request;
      }
    }
  }
  for (const std::string_view unknown : {"avx", "sse2", "neon", " avx2", "plain,ssse3"}) {
    const kernels::KernelChoice choice = kernels::ChooseKernels(unknown);
    EXPECT_EQ(choice.set, best) << unknown;
    // The build's sets are named after it: plain alone in the page's build without SIMD.
    EXPECT_TRUE(choice.note.starts_with("QUORVEL_KERNELS=" + std::string(unknown) +
                                        ": no such kernel set in this build (plain"))
        << choice.note;
  }
}

}  // namespace
}  // namespace quorvel
