// The value of every chunk that a hex dump is cut into, worked out when the
// program is built. HexPairValue() reads a chunk through the text primitives
// as the rule is written, which costs about a millisecond for the 65,536 pairs
// at every start; this is the same rule over bytes, and a test holds the two
// together on every pair.
#pragma once

#include <array>
#include <cstdint>

#include "engine/characters.h"

namespace quorvel::chunks {

// The value of `c` as a hex digit, or -1. Only the letters of a character
// that upper-casing reaches count in lower case: the byte after a lead byte is
// part of its character and keeps its case, so there only upper case counts.
constexpr int DigitValue(unsigned char c, bool upper_cased) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (upper_cased && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Each byte that is a hex digit adds itself as the next digit of the value;
// every other byte is passed over.
constexpr std::uint8_t PairValue(unsigned char first, unsigned char second) {
  unsigned value = 0;
  for (const int d : {DigitValue(first, true), DigitValue(second, !IsLeadByte(first))}) {
    if (d >= 0) value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<std::uint8_t>(value);
}

constexpr std::uint8_t SingleValue(unsigned char only) {
  const int d = DigitValue(only, true);
  return static_cast<std::uint8_t>(d < 0 ? 0 : d);
}

struct Values {
  std::array<std::uint8_t, 65536> pair;  // value of the chunk b1 b2 at [b1 << 8 | b2]
  std::array<std::uint8_t, 256> single;  // value of a one-byte chunk
};

inline constexpr Values kValues = [] {
  Values v{};
  for (unsigned a = 0; a < 256; ++a) {
    v.single[a] = SingleValue(static_cast<unsigned char>(a));
    for (unsigned b = 0; b < 256; ++b) {
      v.pair[a << 8 | b] = PairValue(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
    }
  }
  return v;
}();

}  // namespace quorvel::chunks
