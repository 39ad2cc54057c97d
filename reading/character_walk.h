// The one walk over the characters of an input that every reading takes, so
// that they all see a text as the engine sees it: a byte of 0x80 or above
// takes the next byte with it, also when a piece ends between the two, and
// each character knows its place.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "engine/characters.h"
#include "reading/refusal.h"

namespace quorvel::reading {

class CharacterWalk {
 public:
  // Walk() calls take(c, size, at) for every whole character of `piece` in
  // order, `c` pointing at its `size` bytes (2 after a lead byte) and `at`
  // its place. A lead byte at the end of the piece waits for the next.
  // `take` may return false to stop the walk before the next character; Walk()
  // then says how many bytes of `piece` it used, else piece.size().
  template <typename Take>
  std::size_t Walk(std::string_view piece, Take&& take) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    if (carry_ && n > 0) {
      const unsigned char c[2] = {lead_, p[0]};
      carry_ = false;
      i = 1;
      if (!Step(c, 2, take)) return i;
    }
    while (i < n) {
      if (IsLeadByte(p[i])) {
        if (i + 1 == n) {
          lead_ = p[i];
          carry_ = true;
          return n;
        }
        i += 2;
        if (!Step(p + i - 2, 2, take)) return i;
      } else {
        ++i;
        if (!Step(p + i - 1, 1, take)) return i;
      }
    }
    return n;
  }

  // Skip() passes over `n` one-byte characters, none of them a line feed,
  // that a caller read in bulk.
  void Skip(std::size_t n) {
    here_.offset += n;
    here_.column += n;
  }

  // SkipToLineFeed() passes over the whole characters at the start of `piece`
  // up to its first line feed, as Walk() would but without a call for each,
  // and says how many bytes it passed. A lead byte at the end of the piece,
  // and one waiting from the last piece, are left to Walk().
  std::size_t SkipToLineFeed(std::string_view piece) {
    if (carry_) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    std::size_t characters = 0;
    while (i < n && p[i] != '\n') {
      if (IsLeadByte(p[i])) {
        if (i + 1 == n) break;
        i += 2;
      } else {
        ++i;
      }
      ++characters;
    }
    here_.offset += i;
    here_.column += characters;
    return i;
  }

  // Here() is the place of the next character.
  const Place& Here() const { return here_; }

  // Incomplete() tells that a lead byte waits for its partner; at the end of
  // the input it is an incomplete character, Lead(), standing at Here().
  bool Incomplete() const { return carry_; }
  unsigned char Lead() const { return lead_; }

 private:
  template <typename Take>
  bool Step(const unsigned char* c, std::size_t size, Take& take) {
    const Place at = here_;
    here_.offset += size;
    if (c[0] == '\n') {
      ++here_.line;
      here_.column = 1;
    } else {
      ++here_.column;
    }
    if constexpr (std::is_same_v<decltype(take(c, size, at)), bool>) {
      return take(c, size, at);
    } else {
      take(c, size, at);
      return true;
    }
  }

  Place here_;
  bool carry_ = false;
  unsigned char lead_ = 0;
};

}  // namespace quorvel::reading
