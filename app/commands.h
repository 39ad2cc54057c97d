// The five commands of the five buttons, on the texts of the two boxes, and the
// table that says what each reads and writes. They need no window: the window
// reads the box a command reads into a BoxTexts, runs the command and writes
// back the boxes that it sets; quorvel-cli, --strict and the benchmark take
// their commands from the same table.
#pragma once

#include <optional>
#include <string_view>

#include "engine/conversions.h"
#include "engine/incremental.h"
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

// The box whose text a command reads. The window reads no other, so a command
// must leave the same in the boxes it sets whatever the other box holds.
enum class Box { kNone, kUpper, kLower };

// One row per button. `convert` takes the text of the box the command reads
// and gives the text it leaves in the other box, so quorvel-cli can run it on
// its input as it stands, and `conversion` is the same in incremental form;
// clearing has no conversion and no `cli_name`.
struct Command {
  void (*run)(BoxTexts&);
  Box reads;
  BoxSet sets;
  std::string_view cli_name;
  Text (*convert)(std::string_view);
  std::optional<Conversion> conversion;  // the same conversion fed in pieces, for input of any size
  bool line_feed;  // quorvel-cli ends the output with one; to-ascii prints bytes, which it would change

  // preparation() is how the command prepares the text it reads (kNone for
  // clearing, which reads nothing).
  constexpr Preparation preparation() const {
    return conversion ? PartsOf(*conversion).preparation : Preparation::kNone;
  }

  // DropsZeroBytes() tells that the output leaves out zero bytes read, which
  // are then lost (to-ascii: a text holds none).
  constexpr bool DropsZeroBytes() const { return conversion && PartsOf(*conversion).writing == Writing::kCharacters; }
};

inline constexpr Command kConvertToByteSet{.run = ConvertToByteSet,
                                           .reads = Box::kUpper,
                                           .sets = kSetsLower,
                                           .cli_name = "to-byteset",
                                           .convert = HexDumpToByteSetLiteral,
                                           .conversion = Conversion::kHexDumpToByteSetLiteral,
                                           .line_feed = true};
inline constexpr Command kRestoreData{.run = RestoreData,
                                      .reads = Box::kLower,
                                      .sets = kSetsUpper,
                                      .cli_name = "restore",
                                      .convert = RestoreHexDump,
                                      .conversion = Conversion::kRestoreHexDump,
                                      .line_feed = true};
inline constexpr Command kConvertToAscii{.run = ConvertToAscii,
                                         .reads = Box::kUpper,
                                         .sets = kSetsBoth,
                                         .cli_name = "to-ascii",
                                         .convert = HexDumpToText,
                                         .conversion = Conversion::kHexDumpToText,
                                         .line_feed = false};
inline constexpr Command kConvertToHex{.run = ConvertToHex,
                                       .reads = Box::kLower,
                                       .sets = kSetsBoth,
                                       .cli_name = "to-hex",
                                       .convert = TextToHexDump,
                                       .conversion = Conversion::kTextToHexDump,
                                       .line_feed = true};
inline constexpr Command kClearBoxes{.run = ClearBoxes,
                                     .reads = Box::kNone,
                                     .sets = kSetsBoth,
                                     .cli_name = {},
                                     .convert = nullptr,
                                     .conversion = std::nullopt,
                                     .line_feed = false};

// The rows in the order of the buttons, left to right.
inline constexpr const Command* kCommands[] = {&kConvertToByteSet, &kRestoreData, &kConvertToAscii, &kConvertToHex,
                                               &kClearBoxes};

// to-bytes has no button: a box holds no zero byte, so only the command line
// can give back every byte of a dump. It reads as to-ascii reads.
inline constexpr Command kConvertToBytes{.run = nullptr,
                                         .reads = Box::kUpper,
                                         .sets = static_cast<BoxSet>(0),
                                         .cli_name = "to-bytes",
                                         .convert = HexDumpToBytes,
                                         .conversion = Conversion::kHexDumpToBytes,
                                         .line_feed = false};

// The rows that quorvel-cli offers, in the order its help lists them.
inline constexpr const Command* kCliCommands[] = {&kConvertToByteSet, &kRestoreData, &kConvertToAscii, &kConvertToBytes,
                                                  &kConvertToHex};

}  // namespace quorvel
