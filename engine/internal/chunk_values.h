// The value of every chunk that a hex dump is cut into. HexPairValue() reads a
// chunk through the text primitives as the rule is written, which cost about a
// millisecond for the 65,536 pairs at every start; this is the same rule over
// bytes, and a test holds the two together on every chunk.
#pragma once

#include <array>
#include <cstdint>

#include "engine/characters.h"

namespace quorvel::chunks {

// The value of each byte as a hex digit, or kNotADigit: upper-cased first,
// and as it stands. Only the letters of a character that upper-casing reaches
// count in lower case: the byte after a lead byte is part of its character and
// keeps its case, so there only upper case counts.
inline constexpr std::uint8_t kNotADigit = 16;

struct DigitValues {
  std::array<std::uint8_t, 256> upper_cased;
  std::array<std::uint8_t, 256> as_is;
};

inline constexpr DigitValues kDigitValues = [] {
  DigitValues v{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned d = kNotADigit;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    v.as_is[c] = static_cast<std::uint8_t>(d);
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    v.upper_cased[c] = static_cast<std::uint8_t>(d);
  }
  return v;
}();

// Each byte that is a hex digit adds itself as the next digit of the value;
// every other byte is passed over.
constexpr std::uint8_t PairValue(unsigned char first, unsigned char second) {
  const unsigned a = kDigitValues.upper_cased[first];
  const unsigned b = IsLeadByte(first) ? kDigitValues.as_is[second] : kDigitValues.upper_cased[second];
  if (a == kNotADigit) return static_cast<std::uint8_t>(b == kNotADigit ? 0 : b);
  return static_cast<std::uint8_t>(b == kNotADigit ? a : a * 16 + b);
}

constexpr std::uint8_t SingleValue(unsigned char only) {
  const unsigned d = kDigitValues.upper_cased[only];
  return static_cast<std::uint8_t>(d == kNotADigit ? 0 : d);
}

struct Values {
  std::array<std::uint8_t, 65536> pair;  // value of the chunk b1 b2 at [b1 << 8 | b2]
  std::array<std::uint8_t, 256> single;  // value of a one-byte chunk
};

// GetValues() fills the table on its first call. (A constant table would cost
// Clang more steps of constant evaluation than it allows.)
inline const Values& GetValues() {
  static const Values values = [] {
    Values v{};
    for (unsigned a = 0; a < 256; ++a) {
      v.single[a] = SingleValue(static_cast<unsigned char>(a));
      for (unsigned b = 0; b < 256; ++b) {
        v.pair[a << 8 | b] = PairValue(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
      }
    }
    return v;
  }();
  return values;
}

}  // namespace quorvel::chunks
