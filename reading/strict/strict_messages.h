// What --strict says about a place where the lenient conversion loses
// something: the kinds of loss, the part of the input a message quotes, and
// the message with its hint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reading/refusal.h"

namespace quorvel::reading {

// A message quotes at most kExcerptLimit bytes of the input; one byte more
// shows that the quote is cut.
inline constexpr std::size_t kExcerptLimit = 24;
inline constexpr std::size_t kCaptureLimit = kExcerptLimit + 1;
// The bytes a message about one character looks at: the longest UTF-8 sequence.
inline constexpr std::size_t kCharacterLookahead = 4;

// Capture keeps the first kCaptureLimit bytes of the input from a place on,
// for a message that shows them.
struct Capture {
  bool on = false;
  std::string bytes;

  // Start() begins the capture with the character of `size` bytes at `c`.
  void Start(const unsigned char* c, std::size_t size);
  void Stop();
  // Add() takes the next byte of the input, while the capture is on.
  void Add(unsigned char b) {
    if (on && bytes.size() < kCaptureLimit) bytes += static_cast<char>(b);
  }
  void Add(const unsigned char* c, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Add(c[i]);
  }
};

// Loss names what the lenient conversion does at a place, one message each.
enum class Loss : std::uint8_t {
  kNotHex,             // a character in a dump that is no hex digit
  kOddToken,           // a dump's token of an odd number of hex digits
  kZero,               // a zero byte that to-ascii leaves out
  kAddress,            // an address column read as bytes
  kBraceAfterAddress,  // a "{" that would make a literal of the rest once the address is dropped
  kBraceBeforeEnd,     // a literal's "}" with more after it
  kBraceAfterStart,    // a literal's second "{"
  kEmptyItem,
  kNoNumber,
  kTrailing,    // something after a literal's number
  kNotWhole,    // a number with a fraction
  kOutOfRange,  // a number outside 0..255
  kIncomplete,  // a lead byte at the end of the input
};

// Finding is a loss found at a place, with what its message needs.
struct Finding {
  Loss loss = Loss::kNotHex;
  Place at;
  Capture text;            // the input from `at` on
  std::size_t need = 0;    // bytes of `text` the message wants, where the input has them
  std::size_t length = 0;  // of the token or number that the message names
  bool hint = false;       // a "0x" prefix, a decimal list or a blank inside a number, by loss

  // Complete() tells that `text` holds what the message wants.
  bool Complete() const { return !text.on || text.bytes.size() >= need; }
};

Finding MakeFinding(Loss loss, Place at);

// What() is the message for `finding`: what the conversion would do there,
// quoting the input where that helps, and a hint where the cause is
// recognisable (a byte-order mark, UTF-8 or UTF-16 text, a C array's
// prefixes, a decimal list, a blank inside a number).
std::string What(const Finding& finding);

// RefusalOf() is `finding` as --strict reports it.
Refusal RefusalOf(const Finding& finding);

}  // namespace quorvel::reading
