// The five commands of the five buttons, on the texts of the two boxes. They
// need no window: the window reads both boxes into a BoxTexts, runs a command
// and writes back the boxes that the command sets.
#pragma once

#include "engine/text.h"

namespace quorvel {

// The texts of the upper box (hex dumps) and the lower box (byte-set literals
// or plain characters).
struct BoxTexts {
  Text upper;
  Text lower;

  bool operator==(const BoxTexts&) const = default;
};

// ConvertToByteSet() sets `lower` to the byte-set literal of `upper` once its
// spaces are removed and it is trimmed. `upper` stays.
void ConvertToByteSet(BoxTexts& boxes);

// RestoreData() sets `upper` to the hex dump of the trimmed `lower`, read as a
// literal or as a hex dump. `lower` stays.
void RestoreData(BoxTexts& boxes);

// ConvertToAscii() sets `lower` to the characters of the hex dump in `upper`,
// zero bytes left out, and empties `upper`.
void ConvertToAscii(BoxTexts& boxes);

// ConvertToHex() sets `upper` to the hex dump of every byte of `lower`,
// untrimmed, and empties `lower`.
void ConvertToHex(BoxTexts& boxes);

// ClearBoxes() empties both boxes.
void ClearBoxes(BoxTexts& boxes);

// Which boxes a command writes; a box it does not set is left untouched on
// screen, caret and scroll position included.
enum BoxSet : unsigned { kSetsUpper = 1, kSetsLower = 2, kSetsBoth = 3 };

struct Command {
  void (*run)(BoxTexts&);
  BoxSet sets;
};

inline constexpr Command kConvertToByteSet{ConvertToByteSet, kSetsLower};
inline constexpr Command kRestoreData{RestoreData, kSetsUpper};
inline constexpr Command kConvertToAscii{ConvertToAscii, kSetsBoth};
inline constexpr Command kConvertToHex{ConvertToHex, kSetsBoth};
inline constexpr Command kClearBoxes{ClearBoxes, kSetsBoth};

}  // namespace quorvel
