// The conversions of the four converting commands in incremental form: fed
// their input in pieces of any size, they write exactly the bytes that the
// whole-text conversion gives for the pieces joined, and keep only a bounded
// state between pieces. The whole-text conversions of conversions.h are one
// Feed() and one Finish() of these, so there is one implementation of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/text.h"
#include "engine/writers.h"

namespace quorvel {

// How a command prepares the text it reads before ReadByteList() reads it.
// Every preparation but kNone chooses the mode by the first character after
// the leading blanks, and trims the text at both ends.
enum class Preparation : std::uint8_t {
  kNone,                  // nothing is read: every byte is data as it stands (to-hex)
  kRemoveSpacesThenTrim,  // to-byteset: every " " goes, then the trim
  kTrim,                  // restore: the trim alone; spaces inside stay for ParseNumber() to pass over
  kTrimThenRemoveSpaces,  // to-ascii and to-bytes: the trim, then every " " goes
};

// The conversion of each converting command, named by what it does.
// Each but kReadByteList is a preparation and a writer, as PartsOf() says.
enum class Conversion : std::uint8_t {
  kHexDumpToByteSetLiteral,  // to-byteset
  kRestoreHexDump,           // restore
  kHexDumpToText,            // to-ascii
  kTextToHexDump,            // to-hex
  kHexDumpToBytes,           // to-bytes: every byte that to-ascii reads, zeros included
  kReadByteList,             // ReadByteList() itself: the mode from the first byte, no preparation
};

struct ConversionParts {
  Preparation preparation;
  Writing writing;
};

// PartsOf() is the preparation and the writer of a command's `conversion`.
// ReadByteList() is no command's: its text comes trimmed by its caller, and
// IncrementalConversion reads it by a rule of its own, so the kTrim with
// kBytes that it gives here only names its writer.
constexpr ConversionParts PartsOf(Conversion conversion) {
  switch (conversion) {
    case Conversion::kHexDumpToByteSetLiteral:
      return {.preparation = Preparation::kRemoveSpacesThenTrim, .writing = Writing::kByteSetLiteral};
    case Conversion::kRestoreHexDump:
      return {.preparation = Preparation::kTrim, .writing = Writing::kHexDump};
    case Conversion::kHexDumpToText:
      return {.preparation = Preparation::kTrimThenRemoveSpaces, .writing = Writing::kCharacters};
    case Conversion::kTextToHexDump:
      return {.preparation = Preparation::kNone, .writing = Writing::kHexDump};
    case Conversion::kHexDumpToBytes:
      return {.preparation = Preparation::kTrimThenRemoveSpaces, .writing = Writing::kBytes};
    case Conversion::kReadByteList:
      break;
  }
  return {.preparation = Preparation::kTrim, .writing = Writing::kBytes};
}

// IncrementalConversion keeps, between pieces, at most: a character cut
// between two pieces, a hex digit waiting for its partner, whether the
// blanks seen last may still be trimmed away, and the state of the number of
// the current item of a literal (its first significant digits, whether a
// non-zero digit follows them, where the point stands and the exponent,
// clamped). Its memory does not grow with the input.
//
// The sink receives output in blocks of at most kOutputBlock bytes as soon as
// a block is full, and the rest from Finish(). After Finish() the object takes
// no more input.
class IncrementalConversion {
 public:
  static constexpr std::size_t kOutputBlock = quorvel::kOutputBlock;

  IncrementalConversion(Conversion conversion, OutputSink& out);

  // The text prepared as `preparation` says, read by ReadByteList() (with
  // kNone, taken byte for byte), into `writer`.
  IncrementalConversion(Preparation preparation, std::unique_ptr<Writer> writer);
  ~IncrementalConversion();
  IncrementalConversion(const IncrementalConversion&) = delete;
  IncrementalConversion& operator=(const IncrementalConversion&) = delete;

  void Feed(std::string_view piece);
  void Finish();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ConvertWhole() is one Feed() of `t` and one Finish(), collected in a text
// whose room is reserved up front for the most that `t` can give.
Text ConvertWhole(Conversion conversion, std::string_view t);

}  // namespace quorvel
