// The character rules that the engine reads and writes texts by, for every
// caller that must see a text exactly as the engine sees it (the strict check,
// the caption layout). Each rule has its only definition here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

// IsLeadByte() tells whether `b` begins a two-byte character. Such a byte takes
// the next byte with it whatever that byte is, even one below 0x80 ("{" and ","
// are GBK trail bytes); as the last byte of a text it is an incomplete character.
constexpr bool IsLeadByte(unsigned char b) { return b >= 0x80; }

// IsIdeographicSpace() tells whether the two-byte character `lead` `trail` is
// the ideographic space A1 A1, the blank that trimming removes with the space.
constexpr bool IsIdeographicSpace(unsigned char lead, unsigned char trail) { return lead == 0xA1 && trail == 0xA1; }

// IsTrimBlank() tells whether the whole character of `size` bytes at `c` (2
// after a lead byte) is a blank that trimming removes: the space or the
// ideographic space.
constexpr bool IsTrimBlank(const unsigned char* c, std::size_t size) {
  return size == 1 ? c[0] == ' ' : IsIdeographicSpace(c[0], c[1]);
}

// kNoFoldedForm is what FoldWidth() gives a character without a one-byte form;
// as a byte of 0x80 it is part of no number.
inline constexpr unsigned char kNoFoldedForm = 0x80;

// FoldWidth() is the one-byte form that ParseNumber() reads the two-byte
// character `lead` `trail` as: the full-width forms A3 A1..A3 FE as 21..7E,
// the ideographic space as " ", A1 AB as "~" and the stars A1 EE and A1 EF as
// "*". Every other character gives kNoFoldedForm.
constexpr unsigned char FoldWidth(unsigned char lead, unsigned char trail) {
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return static_cast<unsigned char>(trail - 0x80);
  if (lead == 0xA1) {
    if (trail == 0xA1) return ' ';
    if (trail == 0xAB) return '~';
    if (trail == 0xEE || trail == 0xEF) return '*';
  }
  return kNoFoldedForm;
}

// IsNumberBlank() tells whether ParseNumber() passes over `c` before a number:
// the space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsNumberBlank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// IsHexDigit() tells whether `b` is a hex digit, 0..9, A..F or a..f.
constexpr bool IsHexDigit(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

// kHexValue is the value of every byte read as a hex digit: 0 to 15 for a
// digit, 0xFF for any other byte, so that one lookup both tests and reads.
inline constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    table[c] = IsHexDigit(u) ? static_cast<std::uint8_t>(u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10) : 0xFF;
  }
  return table;
}();

// HasHexPrefixAt() tells whether `s` holds "0x" or "0X" at `i` with a hex
// digit after it: the prefix that C, gdb and most tools write before hex.
constexpr bool HasHexPrefixAt(std::string_view s, std::size_t i) {
  return i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
         IsHexDigit(static_cast<unsigned char>(s[i + 2]));
}

// IsDecimalDigit() tells whether `b` is one of 0..9.
constexpr bool IsDecimalDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// IsAsciiLetter() tells whether `b` is one of A..Z and a..z, in every locale.
constexpr bool IsAsciiLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// IsIdentifierStart() and IsIdentifierCharacter() are the words of the
// languages that bytes are declared in: a letter, "_" or "$" (a name in
// JavaScript and Java, a variable's sigil in Perl), then those or digits.
// Whether a "$" begins a name or Pascal's hex is the reader's to tell.
constexpr bool IsIdentifierStart(unsigned char b) { return IsAsciiLetter(b) || b == '_' || b == '$'; }
constexpr bool IsIdentifierCharacter(unsigned char b) { return IsIdentifierStart(b) || IsDecimalDigit(b); }

// IsLineBlank() tells whether `b` is a blank within a line: IsNumberBlank()
// but the line feed, which ends the line.
constexpr bool IsLineBlank(unsigned char b) { return b != '\n' && IsNumberBlank(b); }

// HexDigitValue() is the value of the hex digit `b`, 0 to 15; `b` must be one.
constexpr int HexDigitValue(unsigned char b) { return b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10; }

// kHexDigits are the digits that hex dumps are written with, indexed by their
// value: upper-case letters only.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// ByteDecimal is the decimal text of a byte value, no sign and no leading
// zeros, as "%u" writes it: the `length` digits of `text`, followed there by a
// "," so that a literal can be written four bytes at a time.
struct ByteDecimal {
  char text[4];
  std::uint8_t length;
};

inline constexpr std::array<ByteDecimal, 256> kByteDecimals = [] {
  std::array<ByteDecimal, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    ByteDecimal& d = table[v];
    if (v >= 100) d.text[d.length++] = static_cast<char>('0' + v / 100);
    if (v >= 10) d.text[d.length++] = static_cast<char>('0' + v / 10 % 10);
    d.text[d.length++] = static_cast<char>('0' + v % 10);
    d.text[d.length] = ',';
  }
  return table;
}();

// DecimalDigits() is the decimal text of `b`; the view is valid for the life
// of the program.
constexpr std::string_view DecimalDigits(std::uint8_t b) {
  return std::string_view(kByteDecimals[b].text, kByteDecimals[b].length);
}

}  // namespace quorvel
