// The operations on texts and byte lists that every conversion is written in.
// All are pure: they leave their arguments alone, return a new value and keep
// no state. None fails on any text; what a position outside a text gives is
// part of each contract.
//
// A text is a run of bytes in the ANSI code page (GBK where the program is
// meant to run) and holds no zero byte. Positions count bytes from 1.
//
// The character-aware operations (FindText, ReplaceAll, TrimBoth, SplitText,
// UpperCase and the width folding of ParseNumber) all walk a text by one rule,
// whatever the code page, IsLeadByte() of engine/characters.h: a byte below
// 0x80 is a character of its own; a byte of 0x80 or above takes the next byte
// with it, whatever that byte is (in GBK a trail byte may be "{" or ","); such
// a byte at the very end is an incomplete character. Matches, delimiters, blanks and letters are seen only
// where a character starts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

using Text = std::string;
using ByteList = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// TextLength() is the number of bytes of `t`.
std::int64_t TextLength(std::string_view t);

// CharCodeAt() is the byte at position `p` read as a signed 8-bit value
// (0xFF gives -1), even when it is half of a two-byte character. A position
// outside 1..TextLength(t) gives 0.
int CharCodeAt(std::string_view t, std::int64_t p = 1);

// CharFromCode() is the one-byte text of the low eight bits of `c`; a zero
// byte gives the empty text, since a text cannot hold it.
Text CharFromCode(std::int64_t c);

// TextMid() is up to `n` bytes from position `s`. s < 1, s past the end or
// n <= 0 give the empty text. It may cut a two-byte character in half.
Text TextMid(std::string_view t, std::int64_t s, std::int64_t n);

// TextLeft() is the first `n` bytes, all of `t` when it is shorter, and the
// empty text for n <= 0.
Text TextLeft(std::string_view t, std::int64_t n);

// FindText() is the position of the first occurrence of `u` that begins where
// a character begins, or -1. An empty `u` is found at 1 in any non-empty text.
// An incomplete final character ends the search.
std::int64_t FindText(std::string_view t, std::string_view u);

// ReplaceAll() puts `r` in place of every occurrence of `u` that begins where a
// character begins; occurrences never overlap. An empty `t` or `u` gives `t`.
// An incomplete character met by the walk is dropped and ends the text, so
// with a one-byte `u` an incomplete final byte never survives.
Text ReplaceAll(std::string_view t, std::string_view u, std::string_view r);

// TrimBoth() removes spaces and ideographic spaces (A1 A1) at both ends. Tabs and
// line breaks stay. An incomplete final character ends the text just before it,
// and the blanks in front of that byte stay.
Text TrimBoth(std::string_view t);

// SplitText() gives the pieces of `t` between occurrences of `d`, untrimmed.
// Empty pieces before or between delimiters are items; an empty piece after
// the last delimiter is not. The empty text gives no item, an empty `d` one
// item, `t`.
std::vector<Text> SplitText(std::string_view t, std::string_view d);

// ParseNumber() reads the decimal number at the start of `t`, rounded to the
// nearest double and independent of the locale. Full-width forms (A3 A1..A3 FE),
// the ideographic space, A1 AB and the stars A1 EE/A1 EF are read as their ASCII
// counterparts first, FoldWidth(). Grammar: white space (IsNumberBlank()),
// optional sign, digits with at most one ".", optional exponent marked e, E, d
// or D. Whatever stops the number is ignored, and a text with no number gives
// 0; no hex, no inf, no nan. Too large gives an infinity of its sign, too small
// gives 0.
double ParseNumber(std::string_view t);

// CutTowardZero() is the whole number that callers of ParseNumber() take: `x`
// cut toward zero, or 0 when `x` is not finite or its magnitude reaches 2^63.
std::int64_t CutTowardZero(double x);

// UpperCase() raises a..z where a character begins; the trail byte of a
// two-byte character stays as it is, and so does an incomplete final byte.
Text UpperCase(std::string_view t);

// DecimalText() is `b` in decimal without sign or leading zeros, as "%u".
Text DecimalText(std::uint8_t b);

// HexText() is `n` read as an unsigned 32-bit value in upper-case hex without
// leading zeros, as "%X": -1 gives FFFFFFFF.
Text HexText(std::int32_t n);

// LowByte() is the list of the single low-order byte of `n` in two's
// complement: 256 gives 00, -1 gives FF.
ByteList LowByte(std::int64_t n);

// ByteAt() is the byte at position `p`, 0 to 255. A position outside
// 1..ByteListLength(l) is a programming error and ends the program.
int ByteAt(ByteView l, std::int64_t p);

// ByteListLength() is the number of bytes of `l`.
std::int64_t ByteListLength(ByteView l);

// ConcatBytes() is `a` followed by `b`.
ByteList ConcatBytes(ByteView a, ByteView b);

// ConcatText() is the operands joined in order; empty ones add nothing.
Text ConcatText(std::string_view t1, std::string_view t2, std::string_view t3 = {});

}  // namespace quorvel
