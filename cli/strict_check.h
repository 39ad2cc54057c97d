// The analysis behind quorvel-cli --strict. The window converts whatever it is
// given; a script usually wants to hear when its input was not what it
// thought. This walks the input exactly as the lenient conversion does and
// names the first place where that conversion would skip something, read
// something as 0 or cut a value to eight bits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "engine/text.h"

namespace quorvel::cli {

struct LenientPlace {
  std::size_t offset;  // in bytes from the start of the input, from 0
  std::string what;    // what was found there, for "offset N: <what>"

  bool operator==(const LenientPlace&) const = default;
};

// FindFirstLenientPlace() gives the first place in `input`, prepared as
// `preparation` says, where the lenient rules lose something: in a hex dump a
// character that is not a hex digit, a hex digit left without a partner, or an
// incomplete final character; in a byte-set literal an empty item, an item
// with no number, anything after the number but blanks, or a number that is
// not a whole number from 0 to 255. Whatever the cleaning removes (blanks,
// commas and braces in a dump, braces in a literal, spaces where the command
// removes them) is not such a place. nullopt when nothing is lost; then, if
// `bytes_read` is given, it receives the bytes that ReadByteList() reads.
std::optional<LenientPlace> FindFirstLenientPlace(std::string_view input, Preparation preparation,
                                                  ByteList* bytes_read = nullptr);

// StrictCheck is FindFirstLenientPlace() over an input that comes in pieces,
// so that quorvel-cli can check what it streams. Pieces fed after a place is
// found are ignored.
class StrictCheck {
 public:
  explicit StrictCheck(Preparation preparation) : preparation_(preparation) {}

  void Feed(std::string_view piece);

  // Refused() tells that a place is found already, so reading on is no use.
  bool Refused() const { return false; }

  // Finish() ends the input and gives the first place, if there is one.
  std::optional<LenientPlace> Finish();

 private:
  Preparation preparation_;
  std::string input_;
};

}  // namespace quorvel::cli
