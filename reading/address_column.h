// The address column that hexdump -C, od and debuggers print in front of each
// line of a dump. Read as data it gives bytes that were never in the dump, so
// --strict refuses it and --skip-offsets drops it. The rule lives here once:
// the check and the filter read the same characters through one
// AddressColumnRule and so cannot decide a line differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/characters.h"
#include "reading/character_walk.h"

namespace quorvel::reading {

// IsDumpSeparator() tells whether the character that starts with `lead`
// separates the tokens of a dump: a blank, a line break, ",", "{", "}" or the
// ideographic space. `trail` counts only after a lead byte.
constexpr bool IsDumpSeparator(unsigned char lead, unsigned char trail) {
  if (IsLeadByte(lead)) return IsIdeographicSpace(lead, trail);
  return IsNumberBlank(lead) || lead == ',' || lead == '{' || lead == '}';
}

// AddressColumnRule decides, line by line, whether the first token of a line
// of a dump is an address. A token is a run of characters between
// separators; a line ends at a line feed. The first token is an address when
//  - it is hex digits with a ":" at its end (xxd), or
//  - it has six or more hex digits and the tokens after it on the line are
//    pairs of hex digits, at least one, up to the end of the line or up to a
//    token that is not hex digits (the character column of hexdump -C), or
//  - it has six or more hex digits and is alone on its line, right after a
//    line whose address column was found: the closing offset of od and
//    hexdump. Else a line of one long token, as xxd -p prints, is data.
// The rule reads at most kLineHold bytes from the start of the first token:
// a line that has not settled by then is decided on what was seen.
class AddressColumnRule {
 public:
  static constexpr std::size_t kLineHold = 4096;

  enum class Verdict : std::uint8_t { kNone, kAddress, kData };

  // Take() reads the next character, of `size` bytes (2 after a lead byte).
  // It gives the verdict on the first token of the current line when this
  // character settles it, else kNone; a line feed settles its line before it
  // starts the next one.
  Verdict Take(unsigned char lead, unsigned char trail, std::size_t size);

  // Finish() ends the input, and with it the last line.
  Verdict Finish();

  // Pending() tells that the first token of the line has begun and is not yet
  // decided: what follows it may still turn it into an address.
  bool Pending() const { return phase_ == kFirst || phase_ == kAfterColon || phase_ == kRest; }

  // Decided() tells that the current line is settled: until its line feed,
  // Take() gives nothing more.
  bool Decided() const { return phase_ == kDecided; }

  // InFirstToken() tells that the last character taken belongs to the line's
  // first token and left it undecided.
  bool InFirstToken() const { return phase_ == kFirst || phase_ == kAfterColon; }

  // FirstTokenLength() is the length in bytes of the line's first token, as
  // far as it is read.
  std::size_t FirstTokenLength() const { return first_length_; }

 private:
  enum Phase : std::uint8_t { kLineStart, kFirst, kAfterColon, kRest, kDecided };

  Verdict Decide(Verdict v);
  Verdict EndOfLine();

  Phase phase_ = kLineStart;
  bool last_was_address_ = false;
  bool in_later_token_ = false;
  std::size_t held_ = 0;  // bytes since the first token began
  std::size_t first_digits_ = 0;
  std::size_t first_length_ = 0;
  std::size_t later_digits_ = 0;
  std::size_t pairs_ = 0;
};

// OffsetFilter is --skip-offsets: it passes a dump on without the address
// column of each line, in pieces of any size, holding back at most the start
// of a line until AddressColumnRule settles it. A byte-set literal (first
// character after the leading blanks "{") passes unchanged.
class OffsetFilter {
 public:
  // Feed() appends to `out` what of `piece` is settled.
  void Feed(std::string_view piece, std::string& out);

  // Finish() appends the rest.
  void Finish(std::string& out);

 private:
  enum Mode : std::uint8_t { kUndecided, kDump, kLiteral };

  void TakeCharacter(const unsigned char* c, std::size_t size, std::string& out);

  Mode mode_ = kUndecided;
  CharacterWalk walk_;
  AddressColumnRule rule_;
  std::string held_;
};

// DropOffsetColumns() is one Feed() and Finish() of an OffsetFilter.
std::string DropOffsetColumns(std::string_view input);

}  // namespace quorvel::reading
