// Scanning helpers shared by the primitives and the conversions. They follow
// the character rules of engine/characters.h and work on views, so that a conversion can trim, test and read
// a text without copying it first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "engine/characters.h"
#include "engine/internal/kernels.h"

namespace quorvel::scan {

inline bool IsIdeographicSpace(const unsigned char* p) { return quorvel::IsIdeographicSpace(p[0], p[1]); }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Load8() reads eight bytes for the word-at-a-time loops; they run only on
// little-endian machines, where byte k of the text is byte k of the word.
constexpr bool kWordScan = std::endian::native == std::endian::little;

inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline const unsigned char* Bytes(std::string_view t) { return reinterpret_cast<const unsigned char*>(t.data()); }

// TrimBounds() is TrimBoth() without the copy.
std::string_view TrimBounds(std::string_view t);

// TrimmedTwice() is TrimBounds(TrimBounds(t)).
std::string_view TrimmedTwice(std::string_view t);

// StartsLiteral() tells whether TrimBoth(t), with or without its spaces
// removed, begins with "{": the mode test of ReadByteList() as every caller
// applies it after trimming.
bool StartsLiteral(std::string_view t);

// RemoveSet is the set of characters a filter drops wherever they begin a
// character: one-byte characters, and A1 A1 if asked.
struct RemoveSet {
  RemoveSet(std::initializer_list<unsigned char> one_byte, bool ideographic_space);

  kernels::AsciiSet ascii;
  bool ideographic_space;
};

// Filter() copies `in` to `out` without the characters of `set`. It stops
// before a lead byte whose trail lies beyond `in` and says how many bytes it
// consumed; when `in` ends the text that byte is an incomplete character, which
// the caller drops. `out` needs room for in.size() bytes.
kernels::Progress Filter(std::string_view in, const RemoveSet& set, unsigned char* out);

}  // namespace quorvel::scan
