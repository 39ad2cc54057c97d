// The token rule of a dump under --strict. A dump is read by its tokens, the
// runs between blanks, line breaks, ",", "{" and "}": each must be an even
// number of hex digits and nothing else. The first token of a line that
// AddressColumnRule takes for an address is an address column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reading/address_column.h"
#include "reading/refusal.h"
#include "reading/strict/strict_messages.h"
#include "reading/strict/strict_outcome.h"

namespace quorvel::reading {

// DumpTokens reads the characters of a dump, from its first character that is
// not a blank, and reports to `outcome`:
//  - a character that is no hex digit, where it stands, and a token of an odd
//    number of hex digits, at its first byte;
//  - an address column, unless `skip_offsets`; with it, the address is
//    dropped, and a "{" right after an address that opens the input is
//    refused, since the conversion would read the rest as a literal;
//  - with `zero_bytes_lost`, a zero byte, at its pair.
// While the first token of a line may still be an address, what is found
// after it waits: an address would be the earlier place, and its bytes would
// not be read. It holds at most AddressColumnRule::kLineHold bytes of a line.
class DumpTokens {
 public:
  // `opening_token` tells that the first character is part of a token, not a
  // separator.
  DumpTokens(StrictOptions options, bool opening_token, StrictOutcome& outcome);

  // Add() gives the captures for the messages the bytes of the next
  // character, before Take() reads it.
  void Add(const unsigned char* c, std::size_t size);

  // Take() reads the next character, of `size` bytes at `c`, standing at `at`.
  void Take(const unsigned char* c, std::size_t size, const Place& at);

  // CanRunFast() tells that RunFast() may read on: the line is decided,
  // nothing waits and no token has gone wrong.
  bool CanRunFast() const;

  // RunFast() reads the one-byte characters at the start of `piece`, the
  // first at `here`, for as long as they are hex digits or separators other
  // than the line feed, and says how many it read. A loss ends it after the
  // character that showed it.
  std::size_t RunFast(std::string_view piece, const Place& here);

  // Finish() ends the input.
  void Finish();

 private:
  enum Opening : std::uint8_t { kNoOpening, kOpeningToken, kWatching, kWatched };

  bool Deferring() const { return line_.undecided; }
  void Refuse(Finding f, bool of_first_token);
  void Emit(std::uint8_t b, bool of_first_token);
  void Release(const std::string& held);
  void StartToken(const unsigned char* c, std::size_t size, const Place& at);
  void Digit(unsigned char b, const Place& at);
  void TokenCharacter(const unsigned char* c, std::size_t size, const Place& at);
  void EndToken();
  void WatchForBrace(const unsigned char* c, std::size_t size, const Place& at);
  void Settle(AddressColumnRule::Verdict verdict);

  // The token at hand.
  struct Token {
    bool open = false;
    bool bad = false;    // it holds a character that is no hex digit
    bool first = false;  // the first token of its line
    Place at;
    std::size_t bytes = 0;
    std::size_t digits = 0;
    bool decimal = true;  // no digit above 9 so far
    std::optional<Place> zero;
    int high = 0;  // the first digit of a pair, standing at `high_at`
    Place high_at;
    Capture text;
  };

  // The lines: the rule that decides the first token of each, and what waits
  // for its verdict on the line at hand.
  struct Line {
    AddressColumnRule rule;
    std::size_t tokens = 0;
    bool undecided = false;
    Place first_at;
    Capture first_text;
    std::size_t first_length = 0;
    std::optional<Finding> first_finding;  // in the first token
    std::optional<Finding> later_finding;  // after it
    std::string first_bytes;
    std::string later_bytes;
  };

  StrictOptions options_;
  StrictOutcome& outcome_;
  Token token_;
  Line line_;
  // For the hint on a decimal list without braces.
  bool comma_seen_ = false;
  bool all_decimal_ = true;

  // The token that opens the input, and a "{" after it.
  Opening opening_ = kNoOpening;
  bool first_settle_ = true;  // no line is settled yet
  bool opening_dropped_ = false;
  std::optional<Place> brace_at_;
};

}  // namespace quorvel::reading
