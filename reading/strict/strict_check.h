// The analysis behind quorvel-cli --strict. The window converts whatever it is
// given; a script usually wants to hear when its input was not what it
// thought. This reads the input as a person meant it (a dump by its tokens, a
// literal by its items) and names the first place where the lenient
// conversion would skip something, read something as 0, cut a value to eight
// bits, or read bytes that the person did not mean as data.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "engine/incremental.h"
#include "engine/text.h"
#include "reading/character_walk.h"
#include "reading/strict/dump_tokens.h"
#include "reading/strict/literal_items.h"
#include "reading/refusal.h"
#include "reading/strict/strict_outcome.h"

namespace quorvel::reading {

// The first place where something is lost, as a refusal names it.
using LenientPlace = Refusal;

// StrictCheck reads an input in pieces of any size, prepared as `preparation`
// says, and finds the first place where something is lost:
//  - a dump, as DumpTokens reads it, when the first character that is not a
//    blank is no "{";
//  - a literal, as LiteralItems reads it, when it is;
//  - an incomplete character at the end of the input.
// Whatever the command's cleaning removes without loss is not such a place.
// Its memory does not grow with the input: it keeps counts, the first bytes
// of the token or item at hand for the message, the number reader's state,
// and at most AddressColumnRule::kLineHold bytes of a line's bytes read.
// When `bytes_read` is given, it receives the bytes that the conversion reads
// (after OffsetFilter, with `skip_offsets`), as long as nothing is refused.
class StrictCheck {
 public:
  explicit StrictCheck(Preparation preparation, StrictOptions options = {}, ByteList* bytes_read = nullptr);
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

 private:
  // The reading is chosen once, by the first character that is not a blank.
  using Reading = std::variant<std::monostate, DumpTokens, LiteralItems>;

  bool Take(const unsigned char* c, std::size_t size, const Place& at);
  void Choose(const unsigned char* c, std::size_t size);
  void Complete(std::string_view rest);

  Preparation preparation_;
  StrictOptions options_;
  StrictOutcome outcome_;
  CharacterWalk walk_;
  Reading reading_;
};

// FindFirstLenientPlace() is one Feed() of `input` and Finish().
std::optional<LenientPlace> FindFirstLenientPlace(std::string_view input, Preparation preparation,
                                                  ByteList* bytes_read = nullptr, StrictOptions options = {});

}  // namespace quorvel::reading
