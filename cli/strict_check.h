// The analysis behind quorvel-cli --strict. The window converts whatever it is
// given; a script usually wants to hear when its input was not what it
// thought. This reads the input as a person meant it (a dump by its tokens, a
// literal by its items) and names the first place where the lenient
// conversion would skip something, read something as 0, cut a value to eight
// bits, or read bytes that the person did not mean as data.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "engine/text.h"
#include "reading/refusal.h"

namespace quorvel::cli {

// The first place where something is lost, as a refusal names it.
using LenientPlace = reading::Refusal;
using reading::Describe;

struct StrictOptions {
  // --skip-offsets: the address column of a dump is dropped, as OffsetFilter
  // drops it for the conversion, instead of being refused.
  bool skip_offsets = false;
  // to-ascii leaves zero bytes out of its output, so a zero byte read is lost.
  bool zero_bytes_lost = false;
};

// StrictCheck reads an input in pieces of any size, prepared as `preparation`
// says, and finds the first place where something is lost:
//  - a dump is read by its tokens, the runs between blanks, line breaks, ",",
//    "{" and "}": each must be an even number of hex digits and nothing else;
//    a character that is no hex digit is named where it stands, an odd token
//    at its first byte. The first token of a line that AddressColumnRule
//    takes for an address is refused, unless `skip_offsets`.
//  - a literal is read by its items: blanks, one whole number from 0 to 255,
//    blanks. A "{" may stand only at the very start and a "}" only at the
//    very end; an empty item, an item without a number, anything after the
//    number (blanks inside a number included) are refused.
//  - an incomplete character at the end of the input.
//  - with `zero_bytes_lost`, a zero byte read, at its pair or item.
// Whatever the command's cleaning removes without loss is not such a place.
// Its memory does not grow with the input: it keeps counts, the first bytes
// of the token or item at hand for the message, the number reader's state,
// and at most AddressColumnRule::kLineHold bytes of a line's bytes read.
// When `bytes_read` is given, it receives the bytes that the conversion reads
// (after OffsetFilter, with `skip_offsets`), as long as nothing is refused.
class StrictCheck {
 public:
  explicit StrictCheck(Preparation preparation, StrictOptions options = {}, ByteList* bytes_read = nullptr);
  ~StrictCheck();
  StrictCheck(const StrictCheck&) = delete;
  StrictCheck& operator=(const StrictCheck&) = delete;

  // Feed() reads the next piece; pieces fed after a place is found are ignored.
  void Feed(std::string_view piece);

  // Refused() tells that the first place is found, message and all, so that
  // reading on is no use. A message that shows the text after its place may
  // wait for a few more bytes before it is settled.
  bool Refused() const;

  // Finish() ends the input and gives the first place, if there is one.
  std::optional<LenientPlace> Finish();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// FindFirstLenientPlace() is one Feed() of `input` and Finish().
std::optional<LenientPlace> FindFirstLenientPlace(std::string_view input, Preparation preparation,
                                                  ByteList* bytes_read = nullptr, StrictOptions options = {});

}  // namespace quorvel::cli
