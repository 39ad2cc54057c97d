// The conversions of the four converting commands in incremental form: fed
// their input in pieces of any size, they write exactly the bytes that the
// whole-text conversion gives for the pieces joined, and keep only a bounded
// state between pieces. The whole-text conversions of conversions.h are one
// Feed() and one Finish() of these, so there is one implementation of each.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/text.h"

namespace quorvel {

// An OutputSink takes the output of a conversion a block at a time; what it
// is given is final and is never taken back.
class OutputSink {
 public:
  virtual void Write(const char* data, std::size_t n) = 0;

 protected:
  ~OutputSink() = default;
};

// The conversion of each converting command, named by what it does.
enum class Conversion {
  kHexDumpToByteSetLiteral,  // to-byteset: spaces removed, then trimmed, then read
  kRestoreHexDump,           // restore: trimmed, then read
  kHexDumpToText,            // to-ascii: trimmed, then spaces removed, then read
  kTextToHexDump,            // to-hex: every byte, untrimmed
  kHexDumpToBytes,           // to-bytes: read as to-ascii reads, every byte kept, zeros included
  kReadByteList,             // ReadByteList() itself: the bytes read, mode from the first byte
};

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
  static constexpr std::size_t kOutputBlock = 1 << 13;

  IncrementalConversion(Conversion conversion, OutputSink& out);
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
