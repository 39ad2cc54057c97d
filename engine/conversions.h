// The conversions between hex-dump text, byte-set literals, byte lists and
// plain characters. Like the primitives they are pure, never fail and report
// nothing: what they cannot read they skip or read as 0, and a number that does
// not fit in a byte keeps only its low eight bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/text.h"

namespace quorvel {

// ReadByteList() reads a byte-set literal when `t` begins with "{" and a hex
// dump otherwise; callers trim `t` first.
//
// Hex dump: after trimming, every blank (space, ideographic space, tab, CR, LF,
// VT, FF), ",", "{" and "}" that begins a character is removed, and an
// incomplete final character is dropped. The rest is cut into two-byte chunks,
// the last one single at an odd end, and each chunk gives one byte,
// HexPairValue(). So 558B CR LF EC gives 55 8B EC and 5G8B gives 05 8B.
//
// Literal: after trimming, every "{" and "}" goes wherever it stands, the rest
// is split at "," as SplitText() does, and each item gives the low byte of
// CutTowardZero(ParseNumber(item)). {} gives no byte, {,} gives 00 and
// {256,-1,3.7} gives 00 FF 03.
ByteList ReadByteList(std::string_view t);

// HexPairValue() is the value of the hex digits in a chunk of one or two bytes,
// 0 to 255; other bytes are skipped, so a chunk without a digit gives 0. After
// a byte of 0x80 or above only upper-case A..F count, because the case folding
// treats the pair as one character.
std::int32_t HexPairValue(std::string_view chunk);

// WriteHexDump() gives two upper-case hex digits per byte, nothing between.
Text WriteHexDump(ByteView b);

// WriteByteSetLiteral() gives "{", the decimal values joined by ",", and "}",
// without blanks; the empty list gives {}.
Text WriteByteSetLiteral(ByteView b);

// TextToBytes() gives the bytes of `t`, one per position.
ByteList TextToBytes(std::string_view t);

// BytesToText() gives the bytes of `b` as a text, zero bytes left out.
Text BytesToText(ByteView b);

// HexDumpToText() trims `t`, removes its spaces, reads it with ReadByteList()
// and gives the bytes read as a text; a byte-set literal is read as well.
Text HexDumpToText(std::string_view t);

// The conversions of the four converting commands, each equal to the chain of
// operations above that the command is defined by, done without building the
// intermediate texts and lists. The commands and the command-line tool use these.

// HexDumpToByteSetLiteral() is WriteByteSetLiteral(ReadByteList(
// TrimBoth(ReplaceAll(t, " ", "")))).
Text HexDumpToByteSetLiteral(std::string_view t);

// RestoreHexDump() is WriteHexDump(ReadByteList(TrimBoth(t))).
Text RestoreHexDump(std::string_view t);

// TextToHexDump() is WriteHexDump(TextToBytes(t)).
Text TextToHexDump(std::string_view t);

// HexDumpToBytes() reads `t` as HexDumpToText() does and gives every byte
// read, zero bytes included, so that it undoes TextToHexDump() exactly. No
// button runs it; quorvel-cli's to-bytes does.
Text HexDumpToBytes(std::string_view t);

}  // namespace quorvel
